#pragma once

#include <QTest>
#include <QWidget>

namespace orvane::test {

// Shows the widget as the active window: keyboard shortcuts only reach the active window.
inline bool show_active(QWidget& widget)
{
    widget.show();
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

} // namespace orvane::test
