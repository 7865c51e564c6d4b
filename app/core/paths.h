#pragma once

#include <filesystem>
#include <optional>

namespace orvane::paths {

// True for the packaged build (a CMake option), false for a development build.
bool is_packaged();

// Base folder: packaged, LOCALAPPDATA (or a per-user fallback) followed by "Orvane"; development, the project root.
std::filesystem::path get_app_data_dir();
// The folders are created with their parents on every call, so a folder removed meanwhile comes back.
std::filesystem::path get_data_dir();
std::filesystem::path get_database_path();
std::filesystem::path get_logs_dir();
std::filesystem::path get_log_file_path();

// Whether this process can neither write the file nor create it: the file's permissions, or those of the nearest
// folder that exists above it, or a read-only mount refuse. Other failures (a missing parent on another path, a
// file where a folder should be) are not counted: writing then fails with its own message.
bool cannot_write(const std::filesystem::path& file);

// Where the packaged build keeps its files, whatever this build is.
std::filesystem::path packaged_base_dir();

// Test seam: every location is then worked out below this folder instead of the build's own base folder.
void set_base_dir_override(std::optional<std::filesystem::path> base);

} // namespace orvane::paths
