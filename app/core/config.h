#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace orvane {

// Relative to the working directory, not to the data folder.
inline constexpr const char* CONFIG_FILE = "config.json";

// Settings hold a few keys: a larger file is no configuration.
inline constexpr std::uintmax_t CONFIG_FILE_LIMIT = 1024 * 1024;

// Missing file or invalid JSON gives an empty object; any other JSON value is returned unchanged. A named pipe, a
// device or a file over CONFIG_FILE_LIMIT is not read: an error line says so and the result is an empty object.
// A folder, or a file that cannot be opened or read, throws std::runtime_error.
nlohmann::json load_config();

// The settings that a file's content gives: invalid JSON gives an empty object.
nlohmann::json parse_config(std::string_view content);

// Writes the settings to CONFIG_FILE, indented by 4 blanks. Throws std::runtime_error on failure.
void save_config(const nlohmann::json& settings);

} // namespace orvane
