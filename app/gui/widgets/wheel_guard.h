#pragma once

class QWidget;

namespace orvane {

// A chooser or number field under the pointer of a scrolling panel must not change its value when the user only
// means to scroll: it takes wheel turns only while it has keyboard focus, and passes them on to the panel otherwise.
void guard_against_wheel(QWidget* field);

} // namespace orvane
