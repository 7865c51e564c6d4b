#include "app/gui/main_window.h"

#include "app/core/logger.h"

namespace orvane {

MainWindow::MainWindow()
{
    LOG_INFO("MainWindow initialized.");
}

} // namespace orvane
