#include "app/gui/sentrova/notifier.h"

#include "app/gui/widgets/style.h"

#include "app/core/logger.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace orvane {

namespace {

// The installed application icon (the desktop entry's "orvane", an SVG in the hicolor theme), or the window's; a
// plain accent mark where neither can be drawn (a development build, or no SVG icon engine), since a tray icon
// without an image is not shown.
QIcon tray_icon()
{
    const QIcon icon = QIcon::fromTheme(QStringLiteral("orvane"), QApplication::windowIcon());
    if (!icon.pixmap(32, 32).isNull())
        return icon;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(style::ACCENT));
    painter.setPen(QPen(QColor(style::NAV_BACKGROUND), 3));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    return QIcon(pixmap);
}

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");

// The service's urgency hint: 0 low, 1 normal, 2 critical.
uchar urgency_level(DesktopNotifier::Urgency urgency)
{
    switch (urgency) {
    case DesktopNotifier::Urgency::critical:
        return 2;
    case DesktopNotifier::Urgency::warning:
        return 1;
    case DesktopNotifier::Urgency::information:
        break;
    }
    return 0;
}

} // namespace

BusNotifier::BusNotifier(QDBusConnection bus, DesktopNotifier* fallback) : bus_(std::move(bus)), fallback_(fallback)
{
}

bool BusNotifier::available() const
{
    return bus_.isConnected() && bus_.interface() != nullptr
        && bus_.interface()->isServiceRegistered(SERVICE).value();
}

void BusNotifier::notify(const QString& title, const QString& text, Urgency urgency)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("Notify"));
    // The body may be read as markup by the service; names and messages come from the network.
    call << QStringLiteral("Orvane") << 0U << QStringLiteral("orvane") << title << text.toHtmlEscaped()
         << QStringList() << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(urgency_level(urgency))}}
         << -1;
    // Never waited for: a service that hangs must not hold the window up.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, text, urgency] {
        watcher->deleteLater();
        if (!watcher->isError()) {
            Q_EMIT delivered();
            return;
        }
        LOG_DEBUG("The notification service refused a message: {}", watcher->error().message().toStdString());
        if (fallback_ != nullptr)
            fallback_->notify(title, text, urgency);
    });
}

SystemNotifier::SystemNotifier(QDBusConnection bus, std::unique_ptr<DesktopNotifier> tray)
    : tray_(std::move(tray)), bus_(std::make_unique<BusNotifier>(std::move(bus), tray_.get()))
{
}

SystemNotifier::~SystemNotifier() = default;

void SystemNotifier::notify(const QString& title, const QString& text, Urgency urgency)
{
    if (bus_->available())
        bus_->notify(title, text, urgency);
    else if (tray_)
        tray_->notify(title, text, urgency);
}

TrayNotifier::TrayNotifier() = default;
TrayNotifier::~TrayNotifier() = default;

void TrayNotifier::notify(const QString& title, const QString& text, Urgency urgency)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>(tray_icon());
        tray_->setToolTip(QStringLiteral("Orvane"));
        tray_->show();
    }
    const QSystemTrayIcon::MessageIcon icon = urgency == Urgency::critical ? QSystemTrayIcon::Critical
        : urgency == Urgency::warning                                    ? QSystemTrayIcon::Warning
                                                                         : QSystemTrayIcon::Information;
    tray_->showMessage(title, text, icon);
}

} // namespace orvane
