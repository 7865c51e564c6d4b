#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/maintenance.h"

#include <optional>
#include <vector>

namespace orvane {

// The stored maintenance windows, each in one row of its own table. Throws MonitorError (its text for the user)
// when a window cannot be stored as asked.
class MaintenanceStore final {
public:
    explicit MaintenanceStore(Engine engine);

    // Stores a valid window whose monitors all exist and returns it with its id.
    MaintenanceWindow add(MaintenanceWindow window);
    std::vector<MaintenanceWindow> windows();
    // False when there was none.
    bool remove(qint64 id);

private:
    Engine engine_;
};

const Table& maintenance_windows_table();

} // namespace orvane
