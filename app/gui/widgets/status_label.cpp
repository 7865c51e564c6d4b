#include "app/gui/widgets/status_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace orvane {

StatusLabel::StatusLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize StatusLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

bool StatusLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Only a shortened text needs the whole of it in a tool tip.
        const bool shortened = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
        setToolTip(shortened ? text() : QString());
    }
    return QLabel::event(event);
}

void StatusLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace orvane
