#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/sentrova/monitor_export.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tools/cli/cli_support.h"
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

constexpr const char* MONITOR_USAGE = "usage: orvane-cli monitor add|list|remove|run [ARGUMENTS]";
constexpr const char* ADD_USAGE = "usage: orvane-cli monitor add --kind host|port|web --target TARGET [--name NAME]"
                                  " [--interval SECONDS] [--retries N]";
constexpr const char* LIST_USAGE = "usage: orvane-cli monitor list";
constexpr const char* REMOVE_USAGE = "usage: orvane-cli monitor remove ID";

struct AddOptions {
    std::string kind;
    std::string target;
    std::optional<std::string> name;
    std::optional<std::string> interval;
    std::optional<std::string> retries;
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
    try {
        init_db();
        MonitorStore store;
        const qint64 id = store.add_monitor(*monitor);
        stored = store.monitor(id);
        // As stored: credentials typed into the name show as ***.
        LOG_INFO("Added monitor {} ({} {})", id, kind_text(monitor->kind).toStdString(),
            mask_credentials_in_text(monitor->name).toStdString());
    } catch (const MonitorError& e) {
        err << "Invalid Input: " << e.what() << '\n';
        return EXIT_USAGE;
    } catch (const std::exception& e) {
        LOG_ERROR("Error opening the inventory: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    if (!stored)
        return EXIT_FAILURE_RUN; // removed by another program in the meantime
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
        for (const MonitorStatus& status : MonitorStore().statuses(QDateTime::currentMSecsSinceEpoch()))
            text += monitor_status_json(status).dump() + '\n';
    });
}

int remove_monitor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return remove_by_id(
        args, REMOVE_USAGE, "monitor", [](qint64 id) { return MonitorStore().remove_monitor(id); }, out, err);
}

} // namespace

int run_monitor(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run_action(args,
        {{"add", add_monitor}, {"list", list_monitors}, {"remove", remove_monitor}, {"run", run_monitors}},
        MONITOR_USAGE, out, err);
}

} // namespace orvane::cli
