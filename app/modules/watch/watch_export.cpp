#include "app/modules/watch/watch_export.h"

#include <QDateTime>

namespace orvane {

namespace {

nlohmann::ordered_json text_or_null(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json number_or_null(const std::optional<qint64>& number)
{
    return number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json watch_json(const Watch& watch)
{
    return {{"id", number_or_null(watch.id)}, {"network", text_or_null(watch.network)},
        {"every", number_or_null(watch.interval_s)}, {"scan_new", text_or_null(watch.scan_preset)},
        {"created_at", text_or_null(watch.created_at)}};
}

nlohmann::ordered_json device_event_json(const DeviceEvent& event)
{
    const QString time = event.occurred_at
        ? QDateTime::fromMSecsSinceEpoch(*event.occurred_at, Qt::UTC).toString(Qt::ISODateWithMs)
        : QString();
    return {{"id", number_or_null(event.id)}, {"time", time.toStdString()}, {"kind", text_or_null(event.kind)},
        {"device_id", number_or_null(event.device_id)}, {"ip", text_or_null(event.ip_address)},
        {"mac", text_or_null(event.mac_address)}, {"detail", text_or_null(event.detail)},
        {"watch_id", number_or_null(event.watch_id)}};
}

} // namespace orvane
