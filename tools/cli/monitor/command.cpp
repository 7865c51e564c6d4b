#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/sentrova/monitor_export.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tools/cli/cli_support.h"
#include "tools/cli/monitor/inventory_work.h"
#include "tools/cli/monitor/maintenance.h"
#include "tools/cli/monitor/run.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* MONITOR_USAGE
    = "usage: orvane-cli monitor add|edit|list|remove|run|retention|maintenance [ARGUMENTS]";
constexpr const char* ADD_USAGE = "usage: orvane-cli monitor add --kind host|port|web --target TARGET [--name NAME]"
                                  " [--interval SECONDS] [--retries N] [--parent ID]";
constexpr const char* EDIT_USAGE = "usage: orvane-cli monitor edit ID --parent ID|none";
constexpr const char* LIST_USAGE = "usage: orvane-cli monitor list";
constexpr const char* REMOVE_USAGE = "usage: orvane-cli monitor remove ID";
constexpr const char* RETENTION_USAGE = "usage: orvane-cli monitor retention [--days DAYS] [--max-mb MB]";

struct AddOptions {
    std::string kind;
    std::string target;
    std::optional<std::string> name;
    std::optional<std::string> interval;
    std::optional<std::string> retries;
    std::optional<std::string> parent;
};

// The options, or nothing when the words do not fit the usage.
std::optional<AddOptions> parse_add_options(const std::vector<std::string>& args)
{
    AddOptions options;
    bool have_kind = false;
    bool have_target = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (i + 1 >= args.size())
            return std::nullopt;
        const std::string& value = args[++i];
        if (word == "--kind" && !have_kind) {
            options.kind = value;
            have_kind = true;
        } else if (word == "--target" && !have_target) {
            options.target = value;
            have_target = true;
        } else if (word == "--name" && !options.name) {
            options.name = value;
        } else if (word == "--interval" && !options.interval) {
            options.interval = value;
        } else if (word == "--retries" && !options.retries) {
            options.retries = value;
        } else if (word == "--parent" && !options.parent) {
            options.parent = value;
        } else {
            return std::nullopt;
        }
    }
    if (!have_kind || !have_target)
        return std::nullopt;
    return options;
}

// The monitor the options describe, or the message that refuses them before the store sees them.
std::optional<Monitor> monitor_from_options(const AddOptions& options, std::string& problem)
{
    Monitor monitor;
    const auto kind = kind_from_text(QString::fromStdString(options.kind));
    if (!kind) {
        problem = "Unknown kind: " + options.kind + " (choose host, port or web)";
        return std::nullopt;
    }
    monitor.kind = *kind;
    const QString target = QString::fromStdString(options.target).trimmed();
    monitor.target = target;
    if (monitor.kind == MonitorKind::port && !split_port_target(target, monitor)) {
        problem = "Invalid Input: A port target is IP:PORT, e.g. 192.168.1.10:22.";
        return std::nullopt;
    }
    for (const auto& [text, field, option] : {std::tuple{&options.interval, &monitor.interval_s, "--interval"},
             std::tuple{&options.retries, &monitor.retries, "--retries"}}) {
        if (!*text)
            continue;
        const auto value = parse_whole_number(**text);
        if (!value) {
            problem = std::string("Invalid Input: ") + option + " takes a whole number.";
            return std::nullopt;
        }
        *field = *value;
    }
    if (options.parent) {
        const auto parent = parse_whole_number(*options.parent);
        if (!parent || *parent < 1) {
            problem = "Invalid Input: --parent takes the id of a monitor.";
            return std::nullopt;
        }
        monitor.parent_id = *parent;
    }
    if (options.name)
        monitor.name = QString::fromStdString(*options.name).trimmed();
    else if (monitor.kind == MonitorKind::port)
        monitor.name = monitor_target_text(monitor);
    else // a name taken from an empty target would hide the target's own message
        monitor.name = target.isEmpty() ? kind_text(monitor.kind) : monitor_target_text(monitor);
    return monitor;
}

int add_monitor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto options = parse_add_options(args);
    if (!options) {
        err << ADD_USAGE << '\n';
        return EXIT_USAGE;
    }
    std::string problem;
    const auto monitor = monitor_from_options(*options, problem);
    if (!monitor) {
        err << problem << '\n';
        return EXIT_USAGE;
    }
    std::optional<Monitor> stored;
    if (const int code = on_inventory(err, [&] {
            MonitorStore store;
            const qint64 id = store.add_monitor(*monitor);
            stored = store.monitor(id);
            // As stored: credentials typed into the name show as ***.
            LOG_INFO("Added monitor {} ({} {})", id, kind_text(monitor->kind).toStdString(),
                mask_credentials_in_text(monitor->name).toStdString());
        });
        code != EXIT_OK)
        return code;
    if (!stored)
        return EXIT_FAILURE_RUN; // removed by another program in the meantime
    out << monitor_json(*stored).dump() << std::endl;
    return EXIT_OK;
}

// Changes what a stored monitor depends on: --parent ID, or none.
int edit_monitor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto id = args.size() == 3 && args[1] == "--parent" ? id_argument({args[0]}) : std::nullopt;
    if (!id) {
        err << EDIT_USAGE << '\n';
        return EXIT_USAGE;
    }
    std::optional<qint64> parent_id;
    if (args[2] != "none") {
        const auto parent = parse_whole_number(args[2]);
        if (!parent || *parent < 1) {
            err << "Invalid Input: --parent takes the id of a monitor, or none.\n";
            return EXIT_USAGE;
        }
        parent_id = *parent;
    }
    std::optional<Monitor> stored;
    bool gone = false;
    if (const int code = on_inventory(err, [&] {
            MonitorStore store;
            stored = store.monitor(*id);
            if (!stored) {
                gone = true;
                return;
            }
            stored->parent_id = parent_id;
            store.update_monitor(*stored);
            stored = store.monitor(*id);
            LOG_INFO("Monitor {} now depends on monitor {} (0: none)", *id, parent_id.value_or(0));
        });
        code != EXIT_OK)
        return code;
    if (gone || !stored) {
        err << "No monitor has the id " << *id << ".\n";
        return EXIT_FAILURE_RUN;
    }
    out << monitor_json(*stored).dump() << std::endl;
    return EXIT_OK;
}

int list_monitors(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty()) {
        err << LIST_USAGE << '\n';
        return EXIT_USAGE;
    }
    return print_lines_built_whole(out, "the monitors", [](std::string& text) {
        MonitorStore store;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::vector<MonitorStatus> statuses = store.statuses(now);
        store.add_latency_p95(statuses, now);
        for (const MonitorStatus& status : statuses)
            text += monitor_status_json(status).dump() + '\n';
    });
}

int remove_monitor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return remove_by_id(
        args, REMOVE_USAGE, "monitor", [](qint64 id) { return MonitorStore().remove_monitor(id); }, out, err);
}

// Prints how much history is kept and the database's size; --days and --max-mb (0: no cap) change it first.
int monitor_retention(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::optional<int> days;
    std::optional<int> max_mb;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        std::optional<int>& field = args[i] == "--days" ? days : max_mb;
        if ((args[i] != "--days" && args[i] != "--max-mb") || field || i + 1 >= args.size()) {
            err << RETENTION_USAGE << '\n';
            return EXIT_USAGE;
        }
        field = parse_whole_number(args[i + 1]);
        if (!field) {
            err << "Invalid Input: " << args[i] << " takes a whole number.\n";
            return EXIT_USAGE;
        }
    }
    HistoryRetention retention;
    qint64 bytes = 0;
    const int code = on_inventory(err, [&] {
        MonitorStore store;
        retention = store.retention();
        if (days || max_mb) {
            if (days)
                retention.days = *days;
            if (max_mb)
                retention.max_mb = *max_mb == 0 ? std::nullopt : max_mb;
            store.set_retention(retention);
            // Applied at once; a running window or `monitor run` applies it again at its next pruning.
            if (const int pruned = store.prune_heartbeats(QDateTime::currentMSecsSinceEpoch()); pruned > 0)
                LOG_INFO("Pruned {} old heartbeats.", pruned);
            LOG_INFO("History kept {} days{}", retention.days,
                retention.max_mb ? ", up to " + std::to_string(*retention.max_mb) + " MB" : std::string());
        }
        bytes = store.database_bytes();
    });
    if (code != EXIT_OK)
        return code;
    out << retention_json(retention, bytes).dump() << std::endl;
    return EXIT_OK;
}

} // namespace

int run_monitor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run_action(args,
        {{"add", add_monitor}, {"edit", edit_monitor}, {"list", list_monitors}, {"remove", remove_monitor}, {"run", run_monitors},
         {"retention", monitor_retention}, {"maintenance", monitor_maintenance}},
        MONITOR_USAGE, out, err);
}

} // namespace orvane::cli
