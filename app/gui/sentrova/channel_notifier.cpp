#include "app/gui/sentrova/channel_notifier.h"

#include "app/modules/alerts/alert_dispatch.h"

#include <QDateTime>

namespace orvane {

ChannelNotifier::ChannelNotifier(std::unique_ptr<DesktopNotifier> desktop, DeliverySettings settings)
    : desktop_(std::move(desktop))
    , settings_(std::move(settings))
{
}

ChannelNotifier::~ChannelNotifier() = default;

AlertDispatch& ChannelNotifier::dispatch()
{
    if (!dispatch_)
        dispatch_ = std::make_unique<AlertDispatch>(engine(), system_secret_store(), settings_);
    // Channels added or changed meanwhile (by orvane-cli notify too) take this alert already.
    dispatch_->reload();
    return *dispatch_;
}

void ChannelNotifier::notify(const QString& title, const QString& text, Urgency urgency)
{
    if (desktop_)
        desktop_->notify(title, text, urgency);
    MonitorAlert alert;
    alert.title = title;
    alert.text = text;
    alert.urgency = urgency;
    dispatch().alert(alert_message(alert, QDateTime::currentMSecsSinceEpoch()));
}

void ChannelNotifier::alert(const MonitorAlert& alert, const Monitor& monitor)
{
    if (desktop_)
        desktop_->notify(alert.title, alert.text, alert.urgency);
    dispatch().alert(alert_message(alert, QDateTime::currentMSecsSinceEpoch(), &monitor));
}

void ChannelNotifier::watch_alert(const WatchAlert& alert, const DeviceEvent& event)
{
    if (desktop_)
        desktop_->watch_alert(alert, event);
    dispatch().alert(watch_alert_message(alert, event, QDateTime::currentMSecsSinceEpoch()));
}

} // namespace orvane
