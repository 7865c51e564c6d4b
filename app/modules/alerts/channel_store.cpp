#include "app/modules/alerts/channel_store.h"

#include "app/core/logger.h"
#include "app/modules/alerts/secret_store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvane {

namespace {

struct ChannelRow {
    std::optional<qint64> id;
    std::optional<QString> kind;
    std::optional<QString> name;
    std::optional<QString> url;
    std::optional<QString> options; // a JSON object of text values
    std::optional<QString> events;  // comma-separated; empty: every kind
    std::optional<QString> created_at;

    static const Table& table() { return channels_table(); }
};

QString secret_key(qint64 id)
{
    return QStringLiteral("channel-%1").arg(id);
}

QString options_text(const std::map<QString, QString>& options)
{
    QJsonObject object;
    for (const auto& [name, value] : options)
        object.insert(name, value);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void fill_row(ChannelRow& row, const Channel& channel)
{
    row.kind = channel_kind_text(channel.kind);
    row.name = channel.name;
    row.url = channel.url;
    row.options = options_text(channel.options);
    row.events = channel.events.join(QLatin1Char(','));
}

Channel from_row(const ChannelRow& row)
{
    Channel channel;
    channel.id = row.id.value_or(0);
    channel.kind = channel_kind_from_text(row.kind.value_or(QString())).value_or(ChannelKind::webhook);
    channel.name = row.name.value_or(QString());
    channel.url = row.url.value_or(QString());
    const QJsonObject options = QJsonDocument::fromJson(row.options.value_or(QString()).toUtf8()).object();
    for (auto it = options.begin(); it != options.end(); ++it)
        channel.options[it.key()] = it.value().toString();
    const QString events = row.events.value_or(QString());
    if (!events.isEmpty())
        channel.events = events.split(QLatin1Char(','));
    return channel;
}

QString secrets_text(const ChannelSecrets& secrets)
{
    QJsonObject object;
    for (const auto& [name, value] : secrets)
        object.insert(name, value);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

const Table& channels_table()
{
    static const Table table = make_table<ChannelRow>(
        "alert_channels",
        {
            column("id", &ChannelRow::id, indexed()),
            column("kind", &ChannelRow::kind),
            column("name", &ChannelRow::name),
            column("url", &ChannelRow::url),
            column("options", &ChannelRow::options, defaulted(default_text(QStringLiteral("{}")))),
            column("events", &ChannelRow::events, defaulted(default_text(QString()))),
            column("created_at", &ChannelRow::created_at, defaulted(default_timestamp())),
        });
    return table;
}

ChannelStore::ChannelStore(Engine engine, SecretStore& secrets) : engine_(std::move(engine)), secrets_(secrets) {}

Channel ChannelStore::add(Channel channel, ChannelSecrets secrets)
{
    if (const QString problem = prepare_channel(channel, secrets); !problem.isEmpty())
        throw ChannelError(problem.toStdString());
    Session session(engine_);
    auto row = std::make_shared<ChannelRow>();
    fill_row(*row, channel);
    session.add(row);
    session.flush();
    channel.id = *row->id;
    try {
        secrets_.write(secret_key(channel.id), secrets_text(secrets));
    } catch (const SecretStoreError& e) {
        throw ChannelError(std::string("The channel's secrets cannot be kept, so it is not stored: ") + e.what());
    }
    try {
        session.commit();
    } catch (...) {
        secrets_.remove(secret_key(channel.id));
        throw;
    }
    LOG_INFO("Added {} channel {} ({}); its secrets are in {}", channel_kind_text(channel.kind).toStdString(),
        channel.id, channel.name.toStdString(), secrets_.where().toStdString());
    return channel;
}

Channel ChannelStore::update(Channel channel, ChannelSecrets secrets)
{
    const auto stored = this->channel(channel.id);
    if (!stored)
        throw ChannelError("No channel has the id " + std::to_string(channel.id) + ".");
    const ChannelSecrets kept = this->secrets(channel.id);
    if (!secrets.count(SECRET_TOKEN) && kept.count(SECRET_TOKEN) && channel.kind == stored->kind)
        secrets[SECRET_TOKEN] = kept.at(SECRET_TOKEN);
    if (kind_info(channel.kind).url_is_secret && channel.kind == stored->kind && channel.url == stored->url &&
        kept.count(SECRET_URL))
        channel.url = kept.at(SECRET_URL);
    if (const QString problem = prepare_channel(channel, secrets); !problem.isEmpty())
        throw ChannelError(problem.toStdString());
    Session session(engine_);
    const auto row = session.first<ChannelRow>("WHERE id = ?", {DbValue(channel.id)});
    if (!row)
        throw ChannelError("No channel has the id " + std::to_string(channel.id) + ".");
    fill_row(*row, channel);
    session.flush();
    try {
        secrets_.write(secret_key(channel.id), secrets_text(secrets));
    } catch (const SecretStoreError& e) {
        throw ChannelError(std::string("The channel's secrets cannot be kept, so it is not changed: ") + e.what());
    }
    session.commit();
    return channel;
}

bool ChannelStore::remove(qint64 id)
{
    Session session(engine_);
    const auto row = session.first<ChannelRow>("WHERE id = ?", {DbValue(id)});
    if (!row)
        return false;
    session.remove(row);
    session.commit();
    try {
        secrets_.remove(secret_key(id));
    } catch (const SecretStoreError& e) {
        LOG_ERROR("The secrets of removed channel {} are left in the secret store: {}", id, e.what());
    }
    return true;
}

std::optional<Channel> ChannelStore::channel(qint64 id)
{
    Session session(engine_);
    const auto row = session.first<ChannelRow>("WHERE id = ?", {DbValue(id)});
    if (!row)
        return std::nullopt;
    return from_row(*row);
}

std::vector<Channel> ChannelStore::channels()
{
    Session session(engine_);
    std::vector<Channel> result;
    for (const auto& row : session.query<ChannelRow>("ORDER BY id"))
        result.push_back(from_row(*row));
    return result;
}

ChannelSecrets ChannelStore::secrets(qint64 id)
{
    std::optional<QString> text;
    try {
        text = secrets_.read(secret_key(id));
    } catch (const SecretStoreError& e) {
        throw ChannelError(e.what());
    }
    ChannelSecrets result;
    if (!text)
        return result;
    const QJsonObject object = QJsonDocument::fromJson(text->toUtf8()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        result[it.key()] = it.value().toString();
    return result;
}

nlohmann::ordered_json channel_json(const Channel& channel)
{
    nlohmann::ordered_json json;
    json["id"] = channel.id;
    json["kind"] = channel_kind_text(channel.kind).toStdString();
    json["name"] = channel.name.toStdString();
    json["url"] = channel.url.toStdString();
    json["options"] = nlohmann::ordered_json::object();
    for (const auto& [name, value] : channel.options)
        json["options"][name.toStdString()] = value.toStdString();
    json["events"] = nlohmann::ordered_json::array();
    for (const QString& event : channel.events)
        json["events"].push_back(event.toStdString());
    return json;
}

namespace {

[[maybe_unused]] const bool channel_tables_registered = [] {
    register_table(channels_table());
    return true;
}();

} // namespace

} // namespace orvane
