#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/alerts/alert_dispatch.h"
#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/secret_store.h"
#include "tools/cli/cli_support.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* NOTIFY_USAGE = "usage: orvane-cli notify add|list|remove|test|log [ARGUMENTS]";
constexpr const char* ADD_USAGE =
    "usage: orvane-cli notify add --kind ntfy|gotify|webhook|email|discord|slack|teams|matrix|telegram --url URL"
    " [--name NAME] [--token TOKEN|-] [--events KIND,...] [--topic TOPIC] [--room ROOM] [--chat CHAT] [--from ADDRESS]"
    " [--to ADDRESS,...] [--user USER]";
constexpr const char* LIST_USAGE = "usage: orvane-cli notify list";
constexpr const char* REMOVE_USAGE = "usage: orvane-cli notify remove ID";
constexpr const char* TEST_USAGE = "usage: orvane-cli notify test ID";
constexpr const char* LOG_USAGE = "usage: orvane-cli notify log [--limit N]";

// The options that are a channel's settings, by the name they keep on the channel.
const std::vector<std::string> SETTING_OPTIONS = {"topic", "room", "chat", "from", "to", "user"};

struct AddOptions {
    std::map<std::string, std::string> values; // by option name without the dashes
};

std::optional<AddOptions> parse_add_options(const std::vector<std::string>& args)
{
    static const std::vector<std::string> known = [] {
        std::vector<std::string> names = {"kind", "url", "name", "token", "events"};
        names.insert(names.end(), SETTING_OPTIONS.begin(), SETTING_OPTIONS.end());
        return names;
    }();
    AddOptions options;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& word = args[i];
        if (i + 1 >= args.size() || word.rfind("--", 0) != 0)
            return std::nullopt;
        const std::string name = word.substr(2);
        if (std::find(known.begin(), known.end(), name) == known.end() || options.values.count(name))
            return std::nullopt;
        options.values[name] = args[i + 1];
    }
    if (!options.values.count("kind"))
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

int add_channel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto options = parse_add_options(args);
    if (!options) {
        err << ADD_USAGE << '\n';
        return EXIT_USAGE;
    }
    const auto& values = options->values;
    const auto kind = channel_kind_from_text(QString::fromStdString(values.at("kind")));
    if (!kind || *kind == ChannelKind::desktop) {
        err << "Unknown kind: " << values.at("kind")
            << " (choose ntfy, gotify, webhook, email, discord, slack, teams, matrix or telegram)\n";
        return EXIT_USAGE;
    }
    Channel channel;
    channel.kind = *kind;
    const auto text = [&values](const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? QString() : QString::fromStdString(found->second);
    };
    channel.url = text("url");
    channel.name = text("name");
    for (const std::string& name : SETTING_OPTIONS) {
        if (values.count(name))
            channel.options[QString::fromStdString(name)] = text(name);
    }
    for (const QString& event : text("events").split(QLatin1Char(','), Qt::SkipEmptyParts))
        channel.events << event.trimmed();
    ChannelSecrets secrets;
    if (values.count("token"))
        secrets[SECRET_TOKEN] = QString::fromStdString(token_value(values.at("token")));
    Channel stored;
    try {
        init_db();
        Stores stores;
        stored = stores.channels.add(channel, secrets);
    } catch (const ChannelError& e) {
        err << "Invalid Input: " << e.what() << '\n';
        return EXIT_USAGE;
    } catch (const std::exception& e) {
        LOG_ERROR("Error opening the inventory: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    out << channel_json(stored).dump() << std::endl;
    return EXIT_OK;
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

} // namespace

int run_notify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run_action(args,
        {{"add", add_channel}, {"list", list_channels}, {"remove", remove_channel}, {"test", test_channel},
            {"log", show_log}},
        NOTIFY_USAGE, out, err);
}

} // namespace orvane::cli
