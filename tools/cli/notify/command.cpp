#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/alerts/alert_dispatch.h"
#include "app/modules/alerts/alert_routes.h"
#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/secret_store.h"
#include "tools/cli/cli_support.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* NOTIFY_USAGE = "usage: orvane-cli notify add|edit|list|remove|test|log|route [ARGUMENTS]";
constexpr const char* ADD_USAGE =
    "usage: orvane-cli notify add --kind ntfy|gotify|webhook|email|discord|slack|teams|matrix|telegram --url URL"
    " [--name NAME] [--token TOKEN|-] [--events KIND,...] [--topic TOPIC] [--room ROOM] [--chat CHAT] [--from ADDRESS]"
    " [--to ADDRESS,...] [--user USER]";
constexpr const char* EDIT_USAGE =
    "usage: orvane-cli notify edit ID [--name NAME] [--url URL] [--token TOKEN|-] [--events KIND,...|all]"
    " [--topic TOPIC] [--room ROOM] [--chat CHAT] [--from ADDRESS] [--to ADDRESS,...] [--user USER]";
constexpr const char* LIST_USAGE = "usage: orvane-cli notify list";
constexpr const char* REMOVE_USAGE = "usage: orvane-cli notify remove ID";
constexpr const char* TEST_USAGE = "usage: orvane-cli notify test ID";
constexpr const char* LOG_USAGE = "usage: orvane-cli notify log [--limit N]";
constexpr const char* ROUTE_USAGE = "usage: orvane-cli notify route monitor|watch ID [--channels ID,...|all]";

// The options that are a channel's settings, by the name they keep on the channel.
const std::vector<std::string> SETTING_OPTIONS = {"topic", "room", "chat", "from", "to", "user"};

using ChannelOptions = std::map<std::string, std::string>; // by option name without the dashes

// The options of add (with --kind) or edit (without): nothing when a word is unknown, repeated or lacks its value.
std::optional<ChannelOptions> parse_channel_options(const std::vector<std::string>& args, bool with_kind)
{
    static const std::vector<std::string> known = [] {
        std::vector<std::string> names = {"url", "name", "token", "events"};
        names.insert(names.end(), SETTING_OPTIONS.begin(), SETTING_OPTIONS.end());
        return names;
    }();
    ChannelOptions options;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& word = args[i];
        if (i + 1 >= args.size() || word.rfind("--", 0) != 0)
            return std::nullopt;
        const std::string name = word.substr(2);
        const bool allowed = (with_kind && name == "kind") || std::find(known.begin(), known.end(), name) != known.end();
        if (!allowed || options.count(name))
            return std::nullopt;
        options[name] = args[i + 1];
    }
    if (with_kind && !options.count("kind"))
        return std::nullopt;
    return options;
}

// The token given as "-" is read from standard input (its first line), so that it stays out of the process list
// and the shell's history.
std::string token_value(const std::string& given)
{
    if (given != "-")
        return given;
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The store and its secret store, over the inventory that SessionLocal uses.
struct Stores {
    std::unique_ptr<SecretStore> secrets = system_secret_store();
    ChannelStore channels{engine(), *secrets};
};

// Lays the given options over a channel and its secrets: a setting given empty is cleared, "--events all" (or
// empty) takes every kind, a token is set only when given.
void apply_options(const ChannelOptions& values, Channel& channel, ChannelSecrets& secrets)
{
    const auto text = [&values](const std::string& name) { return QString::fromStdString(values.at(name)); };
    if (values.count("url"))
        channel.url = text("url");
    if (values.count("name"))
        channel.name = text("name");
    for (const std::string& name : SETTING_OPTIONS) {
        if (values.count(name))
            channel.options[QString::fromStdString(name)] = text(name);
    }
    if (values.count("events")) {
        channel.events.clear();
        if (text("events").trimmed() != QLatin1String("all")) {
            for (const QString& event : text("events").split(QLatin1Char(','), Qt::SkipEmptyParts))
                channel.events << event.trimmed();
        }
    }
    if (values.count("token"))
        secrets[SECRET_TOKEN] = QString::fromStdString(token_value(values.at("token")));
}

// An edit of a channel that is not there: a failed run, as for remove and test.
class MissingChannel final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stores a channel with `store` (add or update) and prints it; a channel that cannot be stored as asked is a
// usage error with the store's message.
int store_channel(const std::function<Channel(ChannelStore&)>& store, std::ostream& out, std::ostream& err)
{
    Channel stored;
    try {
        init_db();
        Stores stores;
        stored = store(stores.channels);
    } catch (const ChannelError& e) {
        err << "Invalid Input: " << e.what() << '\n';
        return EXIT_USAGE;
    } catch (const MissingChannel& e) {
        err << e.what() << '\n';
        return EXIT_FAILURE_RUN;
    } catch (const std::exception& e) {
        LOG_ERROR("Error opening the inventory: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    out << channel_json(stored).dump() << std::endl;
    return EXIT_OK;
}

int add_channel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto options = parse_channel_options(args, true);
    if (!options) {
        err << ADD_USAGE << '\n';
        return EXIT_USAGE;
    }
    const auto kind = channel_kind_from_text(QString::fromStdString(options->at("kind")));
    if (!kind || *kind == ChannelKind::desktop) {
        err << "Unknown kind: " << options->at("kind")
            << " (choose ntfy, gotify, webhook, email, discord, slack, teams, matrix or telegram)\n";
        return EXIT_USAGE;
    }
    Channel channel;
    channel.kind = *kind;
    ChannelSecrets secrets;
    apply_options(*options, channel, secrets);
    return store_channel([&](ChannelStore& store) { return store.add(channel, secrets); }, out, err);
}

// Changes only what is given; the stored secrets stay unless a new token or secret URL is given.
int edit_channel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto id = args.empty() ? std::nullopt : id_argument({args.front()});
    const auto options = id ? parse_channel_options({args.begin() + 1, args.end()}, false) : std::nullopt;
    if (!options) {
        err << EDIT_USAGE << '\n';
        return EXIT_USAGE;
    }
    return store_channel([&](ChannelStore& store) {
        auto channel = store.channel(*id);
        if (!channel)
            throw MissingChannel("No channel has the id " + std::to_string(*id) + ".");
        if (channel->kind == ChannelKind::desktop)
            throw ChannelError("A desktop channel is changed from the window.");
        ChannelSecrets secrets;
        apply_options(*options, *channel, secrets);
        return store.update(*channel, secrets);
    }, out, err);
}

int list_channels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty()) {
        err << LIST_USAGE << '\n';
        return EXIT_USAGE;
    }
    return print_lines_built_whole(out, "the alert channels", [](std::string& text) {
        Stores stores;
        for (const Channel& channel : stores.channels.channels())
            text += channel_json(channel).dump() + '\n';
    });
}

int remove_channel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return remove_by_id(args, REMOVE_USAGE, "channel", [](qint64 id) {
        Stores stores;
        return stores.channels.remove(id);
    }, out, err);
}

int test_channel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto id = id_argument(args);
    if (!id) {
        err << TEST_USAGE << '\n';
        return EXIT_USAGE;
    }
    DeliveryRecord record;
    try {
        init_db();
        Stores stores;
        const auto channel = stores.channels.channel(*id);
        if (!channel) {
            err << "No channel has the id " << *id << ".\n";
            return EXIT_FAILURE_RUN;
        }
        if (channel->kind == ChannelKind::desktop) {
            err << "A desktop channel is tested from the window.\n";
            return EXIT_USAGE;
        }
        DeliveryLog log(engine());
        record = send_test(*channel, stores.channels.secrets(*id), log);
    } catch (const std::exception& e) {
        LOG_ERROR("Error testing alert channel {}: {}", *id, e.what());
        return EXIT_FAILURE_RUN;
    }
    nlohmann::ordered_json line;
    line["channel"] = *id;
    line["delivered"] = record.delivered;
    line["outcome"] = record.outcome.toStdString();
    out << line.dump() << std::endl;
    return record.delivered ? EXIT_OK : EXIT_FAILURE_RUN;
}

int show_log(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::optional<int> limit = 50;
    if (args.size() == 2 && args[0] == "--limit")
        limit = parse_whole_number(args[1]);
    else if (!args.empty())
        limit.reset();
    if (!limit || *limit < 1) {
        err << LOG_USAGE << '\n';
        return EXIT_USAGE;
    }
    return print_lines_built_whole(out, "the delivery log", [&limit](std::string& text) {
        for (const DeliveryRecord& record : DeliveryLog(engine()).recent(*limit)) {
            nlohmann::ordered_json line;
            line["time"] = timestamp_text(record.at_ms).toStdString();
            line["channel"] = record.channel_id;
            line["name"] = record.channel_name.toStdString();
            line["delivered"] = record.delivered;
            line["title"] = record.title.toStdString();
            line["outcome"] = record.outcome.toStdString();
            text += line.dump() + '\n';
        }
    });
}

// The channels of "--channels": "all" (none chosen) or whole numbers from 1; nothing for anything else.
std::optional<std::vector<qint64>> channel_ids(const std::string& text)
{
    std::vector<qint64> ids;
    if (text == "all")
        return ids;
    for (const QString& word : QString::fromStdString(text).split(QLatin1Char(','))) {
        const auto id = id_argument({word.trimmed().toStdString()});
        if (!id)
            return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

// Shows, or with --channels sets, the channels a monitor's or a watch's alerts go to.
int route_alerts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto kind = args.empty() ? std::nullopt : owner_kind_from_text(QString::fromStdString(args[0]));
    const auto id = args.size() < 2 ? std::nullopt : id_argument({args[1]});
    std::optional<std::vector<qint64>> chosen;
    if (args.size() == 4 && args[2] == "--channels")
        chosen = channel_ids(args[3]);
    if (!kind || !id || (args.size() != 2 && !chosen)) {
        err << ROUTE_USAGE << '\n';
        return EXIT_USAGE;
    }
    const AlertOwner owner{*kind, *id};
    std::vector<qint64> routes;
    try {
        init_db();
        if (chosen)
            set_routes(engine(), owner, *chosen);
        routes = routes_of(engine(), owner);
    } catch (const std::invalid_argument& e) {
        err << e.what() << '\n';
        return EXIT_FAILURE_RUN;
    } catch (const std::exception& e) {
        LOG_ERROR("Error routing the alerts of {} {}: {}", owner_kind_text(owner.kind).toStdString(), owner.id,
            e.what());
        return EXIT_FAILURE_RUN;
    }
    nlohmann::ordered_json line;
    line[owner_kind_text(owner.kind).toStdString()] = owner.id;
    line["channels"] = routes.empty() ? nlohmann::ordered_json("all") : nlohmann::ordered_json(routes);
    out << line.dump() << std::endl;
    return EXIT_OK;
}

} // namespace

int run_notify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run_action(args,
        {{"add", add_channel}, {"edit", edit_channel}, {"list", list_channels}, {"remove", remove_channel},
            {"test", test_channel}, {"log", show_log}, {"route", route_alerts}},
        NOTIFY_USAGE, out, err);
}

} // namespace orvane::cli
