#pragma once

#include <filesystem>

// Placeholder until the inventory schema and session layer land.
namespace orvane {

const std::filesystem::path& DB_PATH();
void init_db();

} // namespace orvane
