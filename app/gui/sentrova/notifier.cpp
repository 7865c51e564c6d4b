#include "app/gui/sentrova/notifier.h"

#include "app/gui/widgets/style.h"

#include <QApplication>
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

} // namespace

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
