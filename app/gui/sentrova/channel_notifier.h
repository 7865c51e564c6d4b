#pragma once

#include "app/gui/sentrova/notifier.h"
#include "app/modules/alerts/delivery_queue.h"

#include <memory>

namespace orvane {

class AlertDispatch;

// The window's notifier: the desktop's message, and the same alert to every alert channel that takes its kind
// (delivered on the channels' own thread, so the window never waits for a server).
class ChannelNotifier final : public DesktopNotifier {
public:
    explicit ChannelNotifier(std::unique_ptr<DesktopNotifier> desktop, DeliverySettings settings = {});
    ~ChannelNotifier() override;
    ChannelNotifier(const ChannelNotifier&) = delete;
    ChannelNotifier& operator=(const ChannelNotifier&) = delete;

    // An alert without a kind (another module's): it goes to the channels that take every kind.
    void notify(const QString& title, const QString& text, Urgency urgency) override;
    void alert(const MonitorAlert& alert, const Monitor& monitor) override;
    void watch_alert(const WatchAlert& alert, const DeviceEvent& event) override;

private:
    // Made at the first alert, over the database in use then.
    AlertDispatch& dispatch();

    std::unique_ptr<DesktopNotifier> desktop_;
    DeliverySettings settings_;
    std::unique_ptr<AlertDispatch> dispatch_;
};

} // namespace orvane
