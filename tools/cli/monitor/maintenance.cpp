#include "tools/cli/monitor/maintenance.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/sentrova/maintenance_store.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tools/cli/cli.h"
#include "tools/cli/cli_support.h"
#include "tools/cli/monitor/inventory_work.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>

namespace orvane::cli {

namespace {

constexpr const char* MAINTENANCE_USAGE = "usage: orvane-cli monitor maintenance add|list|remove [ARGUMENTS]";
constexpr const char* ADD_WINDOW_USAGE
    = "usage: orvane-cli monitor maintenance add (--from TIME --until TIME | --weekly DAYS --at HH:MM --minutes N)"
      " [--monitors ID,...] [--name NAME]";
constexpr const char* LIST_WINDOWS_USAGE = "usage: orvane-cli monitor maintenance list";
constexpr const char* REMOVE_WINDOW_USAGE = "usage: orvane-cli monitor maintenance remove ID";

// A moment as ISO 8601 text: local time unless it carries Z or an offset.
std::optional<qint64> parse_moment(const std::string& text)
{
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(text).trimmed(), Qt::ISODate);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toMSecsSinceEpoch();
}

std::string moment_text(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate).toStdString();
}

// The window the options describe, or the message that refuses them; the store judges the rest.
std::optional<MaintenanceWindow> window_from_options(const std::map<std::string, std::string>& options,
                                                     std::string& problem)
{
    const auto option = [&options](const char* name) -> const std::string* {
        const auto found = options.find(name);
        return found == options.end() ? nullptr : &found->second;
    };
    MaintenanceWindow window;
    const bool once = option("--from") || option("--until");
    const bool weekly = option("--weekly") || option("--at") || option("--minutes");
    if (once == weekly || (once && (!option("--from") || !option("--until")))
        || (weekly && (!option("--weekly") || !option("--at") || !option("--minutes")))) {
        problem = ADD_WINDOW_USAGE;
        return std::nullopt;
    }
    if (once) {
        const auto from = parse_moment(*option("--from"));
        const auto until = parse_moment(*option("--until"));
        if (!from || !until) {
            problem = "Invalid Input: --from and --until take a date and time, e.g. 2026-03-02T01:00 (local time)"
                      " or 2026-03-02T00:00Z.";
            return std::nullopt;
        }
        window.kind = MaintenanceWindow::Kind::once;
        window.start_ms = *from;
        window.end_ms = *until;
    } else {
        const auto days = parse_days(QString::fromStdString(*option("--weekly")));
        const auto at = parse_time_of_day(QString::fromStdString(*option("--at")));
        const auto minutes = parse_whole_number(*option("--minutes"));
        if (!days) {
            problem = "Invalid Input: --weekly takes days such as mon,wed or mon-fri (mon to sun), or daily.";
            return std::nullopt;
        }
        if (!at) {
            problem = "Invalid Input: --at takes a time of day as HH:MM, from 00:00 to 23:59.";
            return std::nullopt;
        }
        if (!minutes) {
            problem = "Invalid Input: --minutes takes a whole number.";
            return std::nullopt;
        }
        window.kind = MaintenanceWindow::Kind::weekly;
        window.days = *days;
        window.start_minute = *at;
        window.duration_minutes = *minutes;
    }
    if (const std::string* ids = option("--monitors")) {
        for (const QString& id : QString::fromStdString(*ids).split(QLatin1Char(','))) {
            bool ok = false;
            const qint64 value = id.trimmed().toLongLong(&ok);
            if (!ok || value < 1) {
                problem = "Invalid Input: --monitors takes monitor ids separated by commas, e.g. 3,7.";
                return std::nullopt;
            }
            window.monitor_ids.push_back(value);
        }
    }
    if (const std::string* name = option("--name"))
        window.name = QString::fromStdString(*name);
    return window;
}

nlohmann::ordered_json window_json(const MaintenanceWindow& window, qint64 now_ms)
{
    const bool once = window.kind == MaintenanceWindow::Kind::once;
    nlohmann::ordered_json json;
    json["id"] = window.id;
    json["name"] = window.name.toStdString();
    json["kind"] = once ? "once" : "weekly";
    json["from"] = once ? nlohmann::ordered_json(moment_text(window.start_ms)) : nullptr;
    json["until"] = once ? nlohmann::ordered_json(moment_text(window.end_ms)) : nullptr;
    json["weekly"] = once ? nullptr : nlohmann::ordered_json(days_text(window.days).toStdString());
    json["at"] = once ? nullptr
                      : nlohmann::ordered_json(QStringLiteral("%1:%2")
                                                   .arg(window.start_minute / 60, 2, 10, QLatin1Char('0'))
                                                   .arg(window.start_minute % 60, 2, 10, QLatin1Char('0'))
                                                   .toStdString());
    json["minutes"] = once ? nullptr : nlohmann::ordered_json(window.duration_minutes);
    json["monitors"] = window.monitor_ids; // empty: every monitor
    json["active"] = window_active(window, now_ms);
    return json;
}

int add_window(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::map<std::string, std::string> options;
    static const char* const known[] = {"--from", "--until", "--weekly", "--at", "--minutes", "--monitors", "--name"};
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const bool is_known = std::find(std::begin(known), std::end(known), args[i]) != std::end(known);
        if (!is_known || i + 1 >= args.size() || !options.emplace(args[i], args[i + 1]).second) {
            err << ADD_WINDOW_USAGE << '\n';
            return EXIT_USAGE;
        }
    }
    std::string problem;
    const auto window = window_from_options(options, problem);
    if (!window) {
        err << problem << '\n';
        return EXIT_USAGE;
    }
    MaintenanceWindow stored;
    if (const int code = on_inventory(err, [&] { stored = MaintenanceStore(engine()).add(*window); }); code != EXIT_OK)
        return code;
    LOG_INFO("Added maintenance window {}", stored.id);
    out << window_json(stored, QDateTime::currentMSecsSinceEpoch()).dump() << std::endl;
    return EXIT_OK;
}

int list_windows(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty()) {
        err << LIST_WINDOWS_USAGE << '\n';
        return EXIT_USAGE;
    }
    return print_lines_built_whole(out, "the maintenance windows", [](std::string& text) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const MaintenanceWindow& window : MaintenanceStore(engine()).windows())
            text += window_json(window, now).dump() + '\n';
    });
}

int remove_window(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return remove_by_id(
        args, REMOVE_WINDOW_USAGE, "maintenance window",
        [](qint64 id) { return MaintenanceStore(engine()).remove(id); }, out, err);
}

} // namespace

int monitor_maintenance(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run_action(args, {{"add", add_window}, {"list", list_windows}, {"remove", remove_window}},
        MAINTENANCE_USAGE, out, err);
}

} // namespace orvane::cli
