#pragma once

#include "app/modules/sentrova/monitor_alerts.h"
#include "app/modules/watch/watch_alert.h"

#include <QDBusConnection>
#include <QObject>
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
    // A monitor's alert; a notifier that also tells the alert channels knows its kind and monitor from it.
    virtual void alert(const MonitorAlert& alert, const Monitor& /*monitor*/)
    {
        notify(alert.title, alert.text, alert.urgency);
    }
    // A watch's alert about a change of its network; a notifier that also tells the channels routes it by its watch.
    virtual void watch_alert(const WatchAlert& alert, const DeviceEvent& /*event*/)
    {
        notify(alert.title, alert.text, alert.urgent ? Urgency::critical : Urgency::information);
    }
};

// The system tray's message. Without a tray (no desktop, or one without a status area, as GNOME has by default)
// it shows nothing; the page's event lines still tell.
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

// The desktop's notification service: org.freedesktop.Notifications on the session bus, which GNOME, KDE and the
// other Linux desktops provide whether or not they have a tray.
class BusNotifier final : public QObject, public DesktopNotifier {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusNotifier)
public:
    // `fallback` gets a message that the service refused or never answered (it may be null).
    explicit BusNotifier(QDBusConnection bus, DesktopNotifier* fallback = nullptr);

    // The bus is there and the service is registered on it.
    bool available() const;
    void notify(const QString& title, const QString& text, Urgency urgency) override;

Q_SIGNALS:
    // The service took a message (tests wait for it).
    void delivered();

private:
    QDBusConnection bus_;
    DesktopNotifier* fallback_;
};

// The notifier the page uses: the desktop's notification service where the session bus has one, the tray's message
// otherwise.
class SystemNotifier final : public DesktopNotifier {
public:
    SystemNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                   std::unique_ptr<DesktopNotifier> tray = std::make_unique<TrayNotifier>());
    ~SystemNotifier() override;
    SystemNotifier(const SystemNotifier&) = delete;
    SystemNotifier& operator=(const SystemNotifier&) = delete;

    void notify(const QString& title, const QString& text, Urgency urgency) override;

    BusNotifier& bus() { return *bus_; }

private:
    std::unique_ptr<DesktopNotifier> tray_;
    std::unique_ptr<BusNotifier> bus_;
};

} // namespace orvane
