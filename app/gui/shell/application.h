#pragma once

#include <functional>

class QMainWindow;

namespace orvane {

// The whole start-up: logger, configuration, inventory, application object, main window, event loop.
// Returns the event loop's result, or 1 when start-up fails. after_show lets tests drive the shown window.
int run_application(int argc, char** argv, const std::function<void(QMainWindow&)>& after_show = {});

} // namespace orvane
