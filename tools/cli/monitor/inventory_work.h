#pragma once

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tools/cli/cli.h"

#include <exception>
#include <ostream>

namespace orvane::cli {

// Runs `work` over the inventory: a monitor or setting the store refuses is a usage error with its message,
// anything else a failed run (logged). EXIT_OK when it went through.
template <class Work>
int on_inventory(std::ostream& err, Work&& work)
{
    try {
        init_db();
        work();
    } catch (const MonitorError& e) {
        err << "Invalid Input: " << e.what() << '\n';
        return EXIT_USAGE;
    } catch (const std::exception& e) {
        LOG_ERROR("Error opening the inventory: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    return EXIT_OK;
}

} // namespace orvane::cli
