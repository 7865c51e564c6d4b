#include "app/core/config.h"

#include "app/core/bounded_file.h"
#include "app/core/logger.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace orvane {

namespace {

std::runtime_error file_error(const std::string& action, const char* path)
{
    return std::runtime_error(action + " " + path + ": " + std::strerror(errno));
}

} // namespace

nlohmann::json load_config()
{
    std::error_code ec;
    if (!std::filesystem::exists(CONFIG_FILE, ec))
        return nlohmann::json::object();

    if (std::filesystem::is_directory(CONFIG_FILE, ec))
        throw std::runtime_error(std::string("Cannot read ") + CONFIG_FILE + ": Is a directory");

    try {
        return parse_config(read_bounded_file(CONFIG_FILE, CONFIG_FILE_LIMIT));
    } catch (const RefusedFile& e) {
        // A named pipe, a device or a huge file would block the start or fill the memory: the defaults serve.
        LOG_ERROR("{}; using the default settings.", e.what());
        return nlohmann::json::object();
    }
}

nlohmann::json parse_config(std::string_view content)
{
    nlohmann::json settings = nlohmann::json::parse(content, nullptr, /*allow_exceptions=*/false);
    if (settings.is_discarded())
        return nlohmann::json::object();
    return settings;
}

void save_config(const nlohmann::json& settings)
{
    errno = 0;
    std::ofstream out(CONFIG_FILE, std::ios::binary | std::ios::trunc);
    if (!out)
        throw file_error("Cannot open", CONFIG_FILE);
    out << settings.dump(4);
    out.flush();
    if (!out)
        throw file_error("Cannot write", CONFIG_FILE);
}

} // namespace orvane
