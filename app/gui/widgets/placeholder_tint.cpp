#include "app/gui/widgets/placeholder_tint.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace orvane {

bool PlaceholderTint::eventFilter(QObject* watched, QEvent* event)
{
    // A style sheet resets the palette when it polishes, sometimes after the events that announce it.
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::StyleChange && type != QEvent::PaletteChange)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr ||
        (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QTextEdit*>(widget) &&
         !qobject_cast<QPlainTextEdit*>(widget)))
        return false;
    if (widget->palette().color(QPalette::PlaceholderText) != COLOUR) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::PlaceholderText, COLOUR);
        widget->setPalette(palette);
    }
    return false;
}

} // namespace orvane
