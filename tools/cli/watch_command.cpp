#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/holdmere/device_events.h"
#include "app/modules/watch/watch.h"
#include "app/modules/watch/watch_export.h"
#include "tools/cli/cli_support.h"

#include <QDateTime>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* WATCH_USAGE = "usage: orvane-cli watch add CIDR [--every 5m] [--scan-new PRESET] | watch list"
                                    " | watch remove ID";
constexpr const char* EVENTS_USAGE = "usage: orvane-cli events [--since 24h] [--kind KIND,...] [--follow]";
// How often --follow looks for new events.
constexpr int FOLLOW_EVERY_MS = 1000;

int add_watch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    QString network;
    std::optional<std::string> every;
    std::optional<QString> preset;
    bool fits = true;
    for (std::size_t i = 0; i < args.size() && fits; ++i) {
        const std::string& word = args[i];
        if (word == "--every" && !every && i + 1 < args.size())
            every = args[++i];
        else if (word == "--scan-new" && !preset && i + 1 < args.size())
            preset = QString::fromStdString(args[++i]).trimmed();
        else if (network.isEmpty() && word.rfind("--", 0) != 0)
            network = QString::fromStdString(word);
        else
            fits = false;
    }
    if (!fits || network.isEmpty()) {
        err << WATCH_USAGE << '\n';
        return EXIT_USAGE;
    }
    qint64 interval_s = WATCH_DEFAULT_INTERVAL_S;
    if (every) {
        const auto parsed = parse_duration_s(QString::fromStdString(*every));
        if (!parsed) {
            err << "Invalid Input: --every takes a duration such as 90s, 5m or 2h.\n";
            return EXIT_USAGE;
        }
        interval_s = *parsed;
    }
    auto made = make_watch(network, interval_s, preset.value_or(QString()));
    if (const QString* refusal = std::get_if<QString>(&made)) {
        err << refusal->toStdString() << '\n';
        return EXIT_USAGE;
    }
    auto watch = std::make_shared<Watch>(std::get<Watch>(std::move(made)));
    try {
        init_db();
        Session session = SessionLocal();
        session.add(watch);
        session.commit();
    } catch (const std::exception& e) {
        LOG_ERROR("Error saving the watch: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    LOG_INFO("Watching {} every {} s", watch->network.value_or(QString()).toStdString(), interval_s);
    out << watch_json(*watch).dump() << std::endl;
    return EXIT_OK;
}

int list_watches(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty()) {
        err << WATCH_USAGE << '\n';
        return EXIT_USAGE;
    }
    std::string text; // whole before anything is printed: a failed read prints nothing
    try {
        init_db();
        Session session = SessionLocal();
        for (const auto& watch : session.query<Watch>("ORDER BY id"))
            text += watch_json(*watch).dump() + '\n';
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the watches: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    out << text;
    out.flush();
    return EXIT_OK;
}

int remove_watch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    bool ok = false;
    const qint64 id = args.size() == 1 ? QString::fromStdString(args[0]).toLongLong(&ok) : 0;
    if (!ok || id < 1) {
        err << WATCH_USAGE << '\n';
        return EXIT_USAGE;
    }
    try {
        init_db();
        Session session = SessionLocal();
        const auto watch = session.first<Watch>("WHERE id = ?", {id});
        if (!watch) {
            err << "No watch has the id " << id << ".\n";
            return EXIT_FAILURE_RUN;
        }
        session.remove(watch);
        session.commit();
    } catch (const std::exception& e) {
        LOG_ERROR("Error removing the watch: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    LOG_INFO("Removed watch {}", id);
    out << "{\"removed\": " << id << "}" << std::endl;
    return EXIT_OK;
}

struct EventsOptions {
    qint64 since_ms = 0;
    QStringList kinds; // none: every kind
    bool follow = false;
};

// The options, or the message that refuses them.
std::variant<EventsOptions, std::string> parse_events_options(const std::vector<std::string>& args)
{
    EventsOptions options;
    bool have_since = false;
    bool have_kind = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--follow" && !options.follow) {
            options.follow = true;
        } else if (word == "--since" && !have_since && i + 1 < args.size()) {
            const auto seconds = parse_duration_s(QString::fromStdString(args[++i]));
            if (!seconds)
                return std::string("Invalid Input: --since takes a duration such as 30m, 24h or 7d.");
            options.since_ms = QDateTime::currentMSecsSinceEpoch() - *seconds * 1000;
            have_since = true;
        } else if (word == "--kind" && !have_kind && i + 1 < args.size()) {
            for (const QString& kind : QString::fromStdString(args[++i]).split(QLatin1Char(','))) {
                if (!parse_change_kind(kind.trimmed())) {
                    QStringList known;
                    for (const ChangeKind k : CHANGE_KINDS)
                        known << change_kind_text(k);
                    return "Invalid Input: unknown kind \"" + kind.toStdString() + "\"; the kinds are "
                           + known.join(QStringLiteral(", ")).toStdString() + ".";
                }
                options.kinds << kind.trimmed();
            }
            have_kind = true;
        } else {
            return std::string(EVENTS_USAGE);
        }
    }
    return options;
}

// Prints the events after `after_id` that the options select, oldest first; returns the last id printed (or
// after_id).
qint64 print_events(std::ostream& out, const EventsOptions& options, qint64 after_id)
{
    Session session = SessionLocal();
    std::string text;
    for (const auto& event : session.query<DeviceEvent>("WHERE id > ? AND occurred_at >= ? ORDER BY id",
             {after_id, options.since_ms})) {
        after_id = *event->id;
        if (options.kinds.isEmpty() || options.kinds.contains(event->kind.value_or(QString())))
            text += device_event_json(*event).dump() + '\n';
    }
    out << text;
    out.flush();
    return after_id;
}

} // namespace

int run_watch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string action = args.empty() ? std::string() : args[0];
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (action == "add")
        return add_watch(rest, out, err);
    if (action == "list")
        return list_watches(rest, out, err);
    if (action == "remove")
        return remove_watch(rest, out, err);
    err << WATCH_USAGE << '\n';
    return EXIT_USAGE;
}

int run_events(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = parse_events_options(args);
    if (const std::string* refusal = std::get_if<std::string>(&parsed)) {
        err << *refusal << '\n';
        return EXIT_USAGE;
    }
    const EventsOptions& options = std::get<EventsOptions>(parsed);
    qint64 last_id = 0;
    try {
        init_db();
        last_id = print_events(out, options, last_id);
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the events: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    if (!options.follow)
        return EXIT_OK;

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        try {
            last_id = print_events(out, options, last_id);
        } catch (const std::exception& e) {
            // Another program may hold the file for a moment: the next poll reads again.
            LOG_DEBUG("Events not read this time: {}", e.what());
        }
    });
    InterruptWatch watch([&] { loop.quit(); }, true);
    poll.start(FOLLOW_EVERY_MS);
    loop.exec();
    return EXIT_OK;
}

} // namespace orvane::cli
