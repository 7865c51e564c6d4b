#include "app/core/database.h"

#include "app/core/paths.h"

namespace orvane {

const std::filesystem::path& DB_PATH()
{
    static const std::filesystem::path path = paths::get_database_path();
    return path;
}

void init_db() {}

} // namespace orvane
