#include "app/core/paths.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvane::paths {

namespace {

std::mutex override_mutex;
std::optional<std::filesystem::path> base_override;

std::optional<std::string> non_empty_env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

std::filesystem::path home_dir()
{
#ifdef _WIN32
    if (auto profile = non_empty_env("USERPROFILE"))
        return *profile;
#endif
    if (auto home = non_empty_env("HOME"))
        return *home;
    return std::filesystem::current_path();
}

std::filesystem::path local_app_data_dir()
{
    if (auto local = non_empty_env("LOCALAPPDATA"))
        return *local;
#ifdef _WIN32
    return home_dir() / "AppData" / "Local";
#else
    // Outside Windows the per-user data home takes the place of AppData\Local.
    if (auto xdg = non_empty_env("XDG_DATA_HOME"))
        return *xdg;
    return home_dir() / ".local" / "share";
#endif
}

std::filesystem::path ensure_dir(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir); // throws filesystem_error when it cannot
    return dir;
}

} // namespace

bool is_packaged()
{
    return ORVANE_IS_PACKAGED;
}

std::filesystem::path get_app_data_dir()
{
    {
        std::lock_guard lock(override_mutex);
        if (base_override)
            return *base_override;
    }
    if (is_packaged())
        return packaged_base_dir();
    return std::filesystem::absolute(ORVANE_PROJECT_ROOT);
}

std::filesystem::path packaged_base_dir()
{
    return local_app_data_dir() / "Orvane";
}

std::filesystem::path get_data_dir()
{
    return ensure_dir(get_app_data_dir() / "data");
}

std::filesystem::path get_database_path()
{
    return get_data_dir() / "orvane.db";
}

std::filesystem::path get_logs_dir()
{
    return ensure_dir(get_app_data_dir() / "logs");
}

std::filesystem::path get_log_file_path()
{
    return get_logs_dir() / "orvane.log";
}

namespace {

// By this process's effective rights, as its writes are judged.
bool refuses_writes(const std::filesystem::path& path)
{
#ifdef _WIN32
    const bool refused = _waccess(path.c_str(), 2) != 0;
#else
    const bool refused = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
#endif
    return refused && (errno == EACCES || errno == EROFS || errno == EPERM);
}

} // namespace

bool cannot_write(const std::filesystem::path& file)
{
    std::error_code error;
    if (std::filesystem::exists(file, error))
        return refuses_writes(file) || refuses_writes(file.has_parent_path() ? file.parent_path() : ".");
    std::filesystem::path folder = std::filesystem::absolute(file, error).parent_path();
    while (!folder.empty() && !std::filesystem::exists(folder, error) && folder != folder.parent_path())
        folder = folder.parent_path();
    return refuses_writes(folder);
}

void set_base_dir_override(std::optional<std::filesystem::path> base)
{
    std::lock_guard lock(override_mutex);
    base_override = std::move(base);
}

} // namespace orvane::paths
