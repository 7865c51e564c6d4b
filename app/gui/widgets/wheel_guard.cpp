#include "app/gui/widgets/wheel_guard.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace orvane {

namespace {

class WheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Ignored and filtered: the application hands the turn on to the parents, so the panel scrolls instead.
        event->ignore();
        return true;
    }
};

} // namespace

void guard_against_wheel(QWidget* field)
{
    // Wheel focus would let the first turn take focus and change the value at once.
    field->setFocusPolicy(Qt::StrongFocus);
    field->installEventFilter(new WheelGuard(field));
}

} // namespace orvane
