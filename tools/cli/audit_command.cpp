#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/bulwarx/audit_records.h"
#include "app/modules/bulwarx/audit_schedule.h"
#include "app/modules/bulwarx/audit_worker.h"
#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/bulwarx/inventory_rules.h"
#include "app/modules/sockwell/port_list.h"
#include "tools/cli/cli_support.h"

#include <QDateTime>
#include <QEventLoop>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* AUDIT_USAGE = "usage: orvane-cli audit [--inventory] [--probe tls,ssh,http] [TARGET ...]\n"
                                    "       orvane-cli audit schedule [off|daily|weekly]";

struct AuditOptions {
    bool inventory = false;
    std::optional<ProbeSet> probes; // as asked; all three when not
    std::vector<std::pair<QString, std::optional<int>>> targets; // address, and port when one was given
};

std::optional<ProbeSet> parse_probes(const std::string& text)
{
    ProbeSet probes{false, false, false};
    for (const QString& name : QString::fromStdString(text).split(QLatin1Char(','))) {
        if (name == QLatin1String("tls"))
            probes.tls = true;
        else if (name == QLatin1String("ssh"))
            probes.ssh = true;
        else if (name == QLatin1String("http"))
            probes.http = true;
        else
            return std::nullopt;
    }
    return probes;
}

// "192.168.1.20" or "192.168.1.20:443".
std::optional<std::pair<QString, std::optional<int>>> parse_target(const std::string& word)
{
    const QString text = QString::fromStdString(word);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString address = colon < 0 ? text : text.left(colon);
    if (!is_valid_ipv4(address))
        return std::nullopt;
    if (colon < 0)
        return std::pair<QString, std::optional<int>>{address, std::nullopt};
    bool ok = false;
    const QString port_text = text.mid(colon + 1);
    const int port = port_text.toInt(&ok);
    if (!ok || port < 1 || port > 65535 || port_text.startsWith(QLatin1Char('+')) || port_text.startsWith(QLatin1Char('0')))
        return std::nullopt;
    return std::pair<QString, std::optional<int>>{address, port};
}

std::optional<AuditOptions> parse_options(const std::vector<std::string>& args, std::ostream& err)
{
    AuditOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--inventory") {
            options.inventory = true;
        } else if (word == "--probe") {
            if (i + 1 >= args.size() || options.probes)
                return std::nullopt;
            options.probes = parse_probes(args[++i]);
            if (!options.probes) {
                err << "Unknown probe in \"" << args[i] << "\" (choose from tls, ssh, http)\n";
                return std::nullopt;
            }
        } else if (word.rfind("--", 0) == 0) {
            return std::nullopt;
        } else if (auto target = parse_target(word)) {
            options.targets.push_back(*target);
        } else {
            err << "Invalid target: " << word << " (an IPv4 address, or address:port)\n";
            return std::nullopt;
        }
    }
    if (!options.inventory && options.targets.empty())
        return std::nullopt;
    return options;
}

// `audit schedule [off|daily|weekly]`: changes how often monitor run and the window check by themselves, then
// prints the schedule.
int run_audit_schedule(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::optional<AuditEvery> every;
    if (args.size() == 1) {
        every = audit_every_from_text(QString::fromStdString(args[0]));
        if (!every) {
            err << "Invalid Input: the schedule is off, daily or weekly, not \"" << args[0] << "\".\n";
            return EXIT_USAGE;
        }
    } else if (!args.empty()) {
        err << AUDIT_USAGE << '\n';
        return EXIT_USAGE;
    }
    AuditSchedule schedule;
    try {
        init_db();
        FindingStore store;
        if (every)
            store.set_schedule(*every);
        schedule = store.schedule();
    } catch (const std::exception& e) {
        LOG_ERROR("Error keeping the security checks' schedule: {}", e.what());
        err << "orvane-cli: cannot keep the schedule: " << e.what() << '\n';
        return EXIT_FAILURE_RUN;
    }
    const auto time_or_null = [](std::optional<qint64> ms) {
        return ms ? nlohmann::ordered_json(timestamp_text(*ms).toStdString()) : nlohmann::ordered_json(nullptr);
    };
    const auto next = schedule.next_run_ms();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    nlohmann::ordered_json line;
    line["every"] = audit_every_text(schedule.every).toStdString();
    line["last_run"] = time_or_null(schedule.last_run_ms);
    // Due now when none ran yet, or the last ran long ago.
    line["next_run"] = time_or_null(next ? std::optional<qint64>(schedule.due(now) ? now : *next) : std::nullopt);
    out << line.dump() << std::endl;
    return EXIT_OK;
}

} // namespace

int run_audit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty() && args[0] == "schedule")
        return run_audit_schedule({args.begin() + 1, args.end()}, out, err);
    const auto options = parse_options(args, err);
    if (!options) {
        err << AUDIT_USAGE << '\n';
        return EXIT_USAGE;
    }
    const QDateTime now = QDateTime::currentDateTime();

    // The inventory: devices to check and where their findings are kept. Targets outside it are still probed.
    std::vector<DeviceSnapshot> inventory;
    std::unique_ptr<FindingStore> store;
    try {
        init_db();
        Session session = SessionLocal();
        inventory = read_inventory(session);
        store = std::make_unique<FindingStore>();
    } catch (const std::exception& e) {
        LOG_ERROR("Error opening the inventory: {}", e.what());
        if (options->inventory) {
            err << "orvane-cli: cannot read the inventory: " << e.what() << '\n';
            return EXIT_FAILURE_RUN;
        }
        err << "orvane-cli: cannot read the inventory (" << e.what() << "); the findings are not kept\n";
    }
    std::map<QString, const DeviceSnapshot*> by_address;
    for (const DeviceSnapshot& snapshot : inventory)
        by_address.emplace(snapshot.device.ip_address.value_or(QString()), &snapshot);

    std::vector<Finding> findings;
    // The inventory's own findings: of every device with --inventory, else of the targets' devices.
    std::vector<const DeviceSnapshot*> checked;
    if (options->inventory) {
        for (const DeviceSnapshot& snapshot : inventory)
            checked.push_back(&snapshot);
    } else {
        std::set<const DeviceSnapshot*> unique;
        for (const auto& [address, port] : options->targets) {
            if (const auto it = by_address.find(address); it != by_address.end() && unique.insert(it->second).second)
                checked.push_back(it->second);
        }
    }
    for (const DeviceSnapshot* snapshot : checked) {
        std::vector<Finding> own = inventory_findings(*snapshot, now);
        if (store && snapshot->device.id) {
            try {
                store->record(*snapshot->device.id, {{FindingSource::inventory, std::nullopt}}, own,
                              timestamp_text(now.toMSecsSinceEpoch()));
            } catch (const std::exception& e) {
                LOG_ERROR("Error keeping the findings of {}: {}", snapshot->device.ip_address.value_or(QString()).toStdString(), e.what());
            }
        }
        findings.insert(findings.end(), own.begin(), own.end());
    }

    // The probes: the targets, or with --inventory and --probe every device's known ports.
    std::vector<AuditTarget> targets;
    if (options->inventory && options->probes) {
        for (const DeviceSnapshot& snapshot : inventory) {
            AuditTarget target = audit_target(snapshot);
            if (!target.ports.empty() && is_valid_ipv4(target.address))
                targets.push_back(std::move(target));
        }
    }
    for (const auto& [address, port] : options->targets) {
        const auto known = by_address.find(address);
        AuditTarget target = known != by_address.end() ? audit_target(*known->second) : AuditTarget{address, {}, {}, {}, false};
        if (port)
            target.ports = {*port};
        target.scan_when_no_ports = !port;
        targets.push_back(std::move(target));
    }

    bool interrupted = false;
    if (!targets.empty()) {
        LOG_INFO("Starting Bulwarx checks of {} targets", targets.size());
        AuditWorker worker(std::move(targets), options->probes.value_or(ProbeSet{}));
        ProgressLine progress(err, is_terminal(err));
        QEventLoop loop;
        QObject::connect(&worker, &AuditWorker::service_checked, &loop, [&](const ServiceResult& result) {
            findings.insert(findings.end(), result.findings.begin(), result.findings.end());
            if (!store)
                return;
            try {
                record_service_result(*store, result, timestamp_now());
            } catch (const std::exception& e) {
                LOG_ERROR("Error keeping the findings of {}: {}", result.address.toStdString(), e.what());
            }
        });
        QObject::connect(&worker, &AuditWorker::progress_counts, &loop, [&](int done, int total, int) {
            if (!interrupted)
                progress.show("Checked " + std::to_string(done) + "/" + std::to_string(total) + " services");
        });
        QObject::connect(&worker, &AuditWorker::audit_finished, &loop, &QEventLoop::quit);
        InterruptWatch watch([&] {
            interrupted = true;
            progress.finish();
            worker.stop();
        });
        worker.start();
        loop.exec();
        worker.wait();
        progress.finish();
        LOG_INFO("Bulwarx checks finished.");
    }
    if (interrupted)
        return EXIT_FAILURE_RUN;

    // Each finding with the user's acceptance, where the inventory keeps it.
    std::map<std::tuple<qint64, QString, int, QString>, bool> accepted;
    if (store) {
        try {
            for (const StoredFinding& stored : store->findings())
                accepted[{stored.finding.device_id.value_or(0), source_text(stored.finding.source), stored.finding.port,
                          stored.finding.id}] = stored.accepted;
        } catch (const std::exception& e) {
            LOG_ERROR("Error reading the kept findings: {}", e.what());
        }
    }
    sort_findings(findings);
    bool high_open = false;
    for (const Finding& finding : findings) {
        const auto it = accepted.find({finding.device_id.value_or(0), source_text(finding.source), finding.port, finding.id});
        const bool is_accepted = finding.device_id && it != accepted.end() && it->second;
        high_open = high_open || (finding.severity == Severity::high && !is_accepted);
        nlohmann::ordered_json line = finding_json(finding);
        line["accepted"] = is_accepted;
        out << line.dump() << '\n';
    }
    out.flush();
    return high_open ? EXIT_HIGH_FINDING : EXIT_OK;
}

} // namespace orvane::cli
