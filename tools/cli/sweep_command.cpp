#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/echolark/host_record_export.h"
#include "app/modules/echolark/network.h"
#include "app/modules/echolark/scanner.h"
#include "app/modules/echolark/sweep_hosts.h"
#include "app/modules/holdmere/service.h"
#include "tools/cli/cli_support.h"

#include <QEventLoop>
#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* SWEEP_USAGE = "usage: orvane-cli sweep CIDR [--no-tcp-probe] [--save]";

struct SweepOptions {
    QString subnet;
    bool save = false;
    bool tcp_probe = true;
};

// The options, or nothing when the words do not fit the usage.
std::optional<SweepOptions> parse_options(const std::vector<std::string>& args)
{
    SweepOptions options;
    bool have_subnet = false;
    for (const std::string& word : args) {
        if (word == "--save") {
            options.save = true;
        } else if (word == "--no-tcp-probe") {
            options.tcp_probe = false;
        } else if (!have_subnet && word.rfind("--", 0) != 0) {
            options.subnet = QString::fromStdString(word).trimmed();
            have_subnet = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_subnet)
        return std::nullopt;
    return options;
}

} // namespace

int run_sweep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto options = parse_options(args);
    if (!options) {
        err << SWEEP_USAGE << '\n';
        return EXIT_USAGE;
    }
    const NetworkParse parsed = parse_network(options->subnet);
    if (parsed.status != NetworkParseStatus::ok) {
        err << network_refusal_title(parsed.status).toStdString() << ": " << network_refusal_text(parsed.status).toStdString()
            << '\n';
        return EXIT_USAGE;
    }
    LOG_INFO("Starting Echolark scan on {}", options->subnet.toStdString());

    HostDataMap found;
    bool interrupted = false;
    {
        ProgressLine progress(err, is_terminal(err));
        ScannerThread scanner(options->subnet);
        scanner.set_tcp_probe(options->tcp_probe);
        QEventLoop loop;
        QObject::connect(&scanner, &ScannerThread::host_found, &loop, [&](const HostRecord& record) {
            if (!interrupted)
                found.insert(record);
        });
        QObject::connect(&scanner, &ScannerThread::mac_resolved, &loop,
                         [&](const QString& ip, const QString& mac, const QString& vendor) {
                             if (!interrupted)
                                 found.set_mac(ip, mac, vendor);
                         });
        QObject::connect(&scanner, &ScannerThread::progress_counts, &loop, [&](int done, int total, int answered) {
            if (interrupted)
                return;
            progress.show("Pinged " + std::to_string(done) + "/" + std::to_string(total) + " addresses, "
                          + std::to_string(answered) + " answered");
        });
        QObject::connect(&scanner, &ScannerThread::scan_finished, &loop, &QEventLoop::quit);
        InterruptWatch watch([&] {
            interrupted = true;
            progress.finish();
            LOG_INFO("Stopping Echolark scan...");
            scanner.stop();
        });
        scanner.start();
        loop.exec();
        scanner.wait();
        progress.finish();
    }
    LOG_INFO("Echolark scan finished.");
    const std::vector<HostRecord>& hosts = found.values();

    for (const HostRecord& record : hosts)
        out << host_record_json(record).dump() << '\n';
    out.flush();
    if (interrupted)
        return EXIT_FAILURE_RUN;

    const auto merge = [&](Session& session) { return HoldmereService::save_scan_results(session, hosts); };
    if (options->save && !save_to_inventory(out, merge))
        return EXIT_FAILURE_RUN;
    return EXIT_OK;
}

} // namespace orvane::cli
