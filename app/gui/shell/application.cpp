#include "app/gui/shell/application.h"

#include "app/core/config.h"
#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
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
        try {
            setup_logger();
        } catch (const std::exception& e) {
            // A data folder that cannot be written (read-only) still lets the window show what is stored.
            if (!paths::cannot_write(paths::get_app_data_dir() / "logs" / "orvane.log"))
                throw;
            setup_console_logger(ConsoleStream::standard_output);
            LOG_ERROR("Cannot open the log file, logging to the console only: {}", e.what());
        }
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
        const int code = QApplication::exec();
        report_repeated_errors();
        return code;
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to start application: {}", e.what());
        return 1;
    }
}

} // namespace orvane
