#pragma once

#include "app/modules/sentrova/monitor_alerts.h"

#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace orvane {

// Tells the user about a monitor outside the window. The page's seam: tests give it one that records.
class DesktopNotifier {
public:
    using Urgency = MonitorAlert::Urgency;

    virtual ~DesktopNotifier() = default;
    virtual void notify(const QString& title, const QString& text, Urgency urgency) = 0;
};

// The system tray's message, which Linux desktops show through their notification service. Without a tray
// (no desktop, or one without a status area) it shows nothing; the page's event lines still tell.
class TrayNotifier final : public DesktopNotifier {
public:
    TrayNotifier();
    ~TrayNotifier() override;
    TrayNotifier(const TrayNotifier&) = delete;
    TrayNotifier& operator=(const TrayNotifier&) = delete;

    void notify(const QString& title, const QString& text, Urgency urgency) override;

private:
    // Made at the first message: a tray icon appears only once there is something to tell.
    std::unique_ptr<QSystemTrayIcon> tray_;
};

} // namespace orvane
