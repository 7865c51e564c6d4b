#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/holdmere/service.h"
#include "app/modules/sockwell/port_list.h"
#include "app/modules/sockwell/port_scan_record_export.h"
#include "app/modules/sockwell/scanner.h"
#include "tools/cli/cli_support.h"

#include <QEventLoop>
#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* PORTS_USAGE = "usage: orvane-cli ports IP [--ports LIST | --preset NAME] [--save]";

struct PortsOptions {
    QString target;
    std::optional<QString> ports;
    std::optional<QString> preset;
    bool save = false;
};

// The options, or nothing when the words do not fit the usage.
std::optional<PortsOptions> parse_options(const std::vector<std::string>& args)
{
    PortsOptions options;
    bool have_target = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--save") {
            options.save = true;
        } else if (word == "--ports" || word == "--preset") {
            if (i + 1 >= args.size() || options.ports || options.preset)
                return std::nullopt;
            (word == "--ports" ? options.ports : options.preset) = QString::fromStdString(args[++i]);
        } else if (!have_target && word.rfind("--", 0) != 0) {
            options.target = QString::fromStdString(word);
            have_target = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_target)
        return std::nullopt;
    return options;
}

} // namespace

int run_ports(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto options = parse_options(args);
    if (!options) {
        err << PORTS_USAGE << '\n';
        return EXIT_USAGE;
    }
    QString ports_text = find_preset(DEFAULT_PRESET)->ports;
    if (options->ports) {
        ports_text = *options->ports;
    } else if (options->preset) {
        const PortPreset* preset = find_preset(*options->preset);
        if (!preset) {
            err << "Unknown preset: " << options->preset->toStdString() << " (choose one of";
            for (const PortPreset& known : PRESETS)
                err << " \"" << known.name.toStdString() << '"';
            err << ")\n";
            return EXIT_USAGE;
        }
        ports_text = preset->ports;
    }

    const ScanRequestCheck request = check_scan_request(options->target, ports_text);
    if (!request.ok) {
        err << request.title.toStdString() << ": " << request.text.toStdString() << '\n';
        return EXIT_USAGE;
    }
    LOG_INFO("Starting Sockwell scan on {} ({} ports)", request.target.toStdString(), request.ports.size());

    std::vector<PortScanRecord> records;
    bool interrupted = false;
    {
        ProgressLine progress(err, is_terminal(err));
        PortScannerThread scanner(request.target, request.ports);
        QEventLoop loop;
        QObject::connect(&scanner, &PortScannerThread::port_found, &loop,
                         [&records](const PortScanRecord& record) { records.push_back(record); });
        QObject::connect(&scanner, &PortScannerThread::progress_counts, &loop, [&](int done, int total, int open) {
            if (interrupted)
                return;
            progress.show("Probed " + std::to_string(done) + "/" + std::to_string(total) + " ports, "
                          + std::to_string(open) + " open");
        });
        QObject::connect(&scanner, &PortScannerThread::scan_finished, &loop, &QEventLoop::quit);
        InterruptWatch watch([&] {
            interrupted = true;
            progress.finish();
            scanner.stop();
        });
        scanner.start();
        loop.exec();
        scanner.wait();
        progress.finish();
    }
    LOG_INFO("Sockwell scan finished.");

    for (const PortScanRecord& record : records)
        out << port_scan_record_json(record).dump() << '\n';
    out.flush();
    if (interrupted)
        return EXIT_FAILURE_RUN;

    // The whole list was tried on the target: a stored port of it that no longer answers has closed.
    const auto merge = [&](Session& session) {
        return HoldmereService::save_port_scan_results(session, records, PortScanScope{{request.target}, request.ports});
    };
    if (options->save && !save_to_inventory(out, merge))
        return EXIT_FAILURE_RUN;
    return EXIT_OK;
}

} // namespace orvane::cli
