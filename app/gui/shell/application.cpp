#include "app/gui/shell/application.h"

#include "app/core/config.h"
#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/gui/shell/main_window.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

namespace orvane {

int run_application(int argc, char** argv, const std::function<void(QMainWindow&)>& after_show)
{
#ifdef SIGPIPE
    // A peer that resets a connection we write to must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        // Fix the inventory location before anything logs; failing here ends the run without a log line.
        DB_PATH();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Orvane cannot prepare its data folder: %s\n", e.what());
        return 1;
    }

    try {
        setup_logger();
        LOG_INFO("Starting Orvane...");
        [[maybe_unused]] const nlohmann::json settings = load_config(); // held, not consulted yet
        LOG_INFO("Configuration loaded.");
        init_db();

        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Orvane"));
        QApplication::setOrganizationName(QStringLiteral("Kestrome"));

        MainWindow window;
        window.show();
        if (after_show)
            after_show(window);
        LOG_INFO("Application loop started.");
        return QApplication::exec();
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to start application: {}", e.what());
        return 1;
    }
}

} // namespace orvane
