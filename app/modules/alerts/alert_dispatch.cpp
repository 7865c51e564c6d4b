#include "app/modules/alerts/alert_dispatch.h"

#include "app/core/logger.h"

#include <QDateTime>

#include <algorithm>
#include <exception>

namespace orvane {

AlertDispatch::AlertDispatch(Engine engine, std::unique_ptr<SecretStore> secrets, DeliverySettings settings,
                             DeliveryQueue::Sender sender)
    : engine_(std::move(engine))
    , secret_store_(std::move(secrets))
    , store_(engine_, *secret_store_)
    , log_(engine_)
    , queue_(std::move(settings), [this](const DeliveryRecord& record) { log_.append(record); }, std::move(sender))
{
}

void AlertDispatch::reload()
{
    std::vector<Channel> stored;
    try {
        stored = store_.channels();
    } catch (const std::exception& e) {
        LOG_ERROR("Error loading the alert channels: {}", e.what());
        return;
    }
    std::vector<Entry> fresh;
    for (Channel& channel : stored) {
        if (channel.kind == ChannelKind::desktop)
            continue;
        const auto known = std::find_if(channels_.begin(), channels_.end(),
            [&channel](const Entry& entry) { return entry.channel == channel; });
        if (known != channels_.end()) {
            fresh.push_back(std::move(*known));
            continue;
        }
        try {
            fresh.push_back({channel, store_.secrets(channel.id)});
        } catch (const std::exception& e) {
            // Sent without its secrets it would only fail at the server: the log says why it is left out.
            LOG_ERROR("Alert channel {} ({}) is left out: its secrets cannot be read: {}", channel.id,
                channel.name.toStdString(), e.what());
        }
    }
    channels_ = std::move(fresh);
    try {
        routes_ = read_routes(engine_);
    } catch (const std::exception& e) {
        // The routes as last read stay: an alert still goes somewhere.
        LOG_ERROR("Error loading the alert routes: {}", e.what());
    }
}

void AlertDispatch::alert(const AlertMessage& message)
{
    for (const Entry& entry : channels_) {
        if (channel_gets(entry.channel, message, routes_))
            queue_.post(entry.channel, entry.secrets, message);
    }
}

AlertMessage test_message(qint64 at_ms)
{
    AlertMessage message;
    message.title = QStringLiteral("Orvane test message");
    message.text = QStringLiteral("Alerts from Orvane reach you here.");
    message.at_ms = at_ms;
    return message;
}

DeliveryRecord send_test(const Channel& channel, const ChannelSecrets& secrets, DeliveryLog& log,
                         std::chrono::milliseconds limit)
{
    const AlertMessage message = test_message(QDateTime::currentMSecsSinceEpoch());
    const DeliveryResult result = send_request(channel_request(channel, secrets, message), limit);
    const DeliveryRecord record = delivery_record(channel, message.title, result);
    log.append(record);
    return record;
}

} // namespace orvane
