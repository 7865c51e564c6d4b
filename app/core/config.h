#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace orvane {

// Relative to the working directory, not to the data folder.
inline constexpr const char* CONFIG_FILE = "config.json";

// Missing file or invalid JSON gives an empty object; any other JSON value is returned unchanged.
// A file that exists but cannot be opened or read throws std::runtime_error.
nlohmann::json load_config();

// The settings that a file's content gives: invalid JSON gives an empty object.
nlohmann::json parse_config(std::string_view content);

// Writes the settings to CONFIG_FILE, indented by 4 blanks. Throws std::runtime_error on failure.
void save_config(const nlohmann::json& settings);

} // namespace orvane
