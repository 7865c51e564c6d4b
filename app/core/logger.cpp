#include "app/core/logger.h"

#include "app/core/paths.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#define ORVANE_ISATTY _isatty
#define ORVANE_FILENO _fileno
#else
#include <fcntl.h>
#include <unistd.h>
#define ORVANE_ISATTY isatty
#define ORVANE_FILENO fileno
#endif

namespace orvane {

namespace {

constexpr std::size_t LOG_ROTATION_BYTES = 10 * 1024 * 1024;
// Rotation renames through every slot, so keep the count modest; age decides what is removed.
constexpr std::size_t LOG_ROTATED_FILES = 100;
constexpr auto LOG_RETENTION = std::chrono::hours(24 * 7);

constexpr std::string_view ANSI_GREEN = "\033[32m";
constexpr std::string_view ANSI_CYAN = "\033[36m";
constexpr std::string_view ANSI_RESET = "\033[0m";

std::string_view level_name(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::debug:
        return "DEBUG";
    case spdlog::level::info:
        return "INFO";
    case spdlog::level::err:
        return "ERROR";
    default: {
        const auto name = spdlog::level::to_string_view(level);
        return {name.data(), name.size()};
    }
    }
}

std::string_view level_colour(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::debug:
        return "\033[34m";
    case spdlog::level::info:
        return "\033[1m";
    case spdlog::level::err:
        return "\033[31m";
    default:
        return "";
    }
}

void append(spdlog::memory_buf_t& dest, std::string_view text)
{
    dest.append(text.data(), text.data() + text.size());
}

void append_escaped(spdlog::memory_buf_t& dest, std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
        // C1 controls (U+0080 to U+009F, 0xC2 0x80-0x9F in UTF-8) are escape codes to some terminals too.
        const bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (byte >= 0x20 && byte != 0x7F && !c1)
            continue;
        append(dest, text.substr(plain_from, i - plain_from));
        if (byte == '\n') {
            append(dest, "\\n");
        } else if (byte == '\r') {
            append(dest, "\\r");
        } else if (byte == '\t') {
            append(dest, "\\t");
        } else if (c1) {
            const char escape[] = {'\\', 'u', '0', '0', HEX[next >> 4], HEX[next & 0xF]};
            ++i;
            append(dest, {escape, sizeof escape});
        } else {
            const char escape[] = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0xF]};
            append(dest, {escape, sizeof escape});
        }
        plain_from = i + 1;
    }
    append(dest, text.substr(plain_from));
}

// %N: the level name, upper case, padded to 8.
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        const std::string_view name = level_name(msg.level);
        append(dest, name);
        for (std::size_t i = name.size(); i < 8; ++i)
            dest.push_back(' ');
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// The project root as the compiler names sources (absolute, or relative to the build folder), taken from this
// file's own name.
constexpr std::string_view SOURCE_ROOT = [] {
    constexpr std::string_view self = __FILE__;
    constexpr std::string_view below_root = "app/core/logger.cpp";
    return self.ends_with(below_root) ? self.substr(0, self.size() - below_root.size()) : std::string_view();
}();

// A source's path below the project root. A cached compile may name its source relative to the build folder
// ("../app/core/paths.cpp") or below another clone's root, so the last top-level folder is the fallback.
std::string_view path_below_root(std::string_view path)
{
    if (!SOURCE_ROOT.empty() && path.starts_with(SOURCE_ROOT))
        return path.substr(SOURCE_ROOT.size());
    while (path.starts_with("../") || path.starts_with("./"))
        path.remove_prefix(path.starts_with("../") ? 3 : 2);
    std::size_t below = std::string_view::npos;
    for (std::string_view top : {"/app/", "/tests/", "/tools/", "/bench/"}) {
        const auto at = path.rfind(top);
        if (at != std::string_view::npos && (below == std::string_view::npos || at > below))
            below = at;
    }
    return below == std::string_view::npos ? path : path.substr(below + 1);
}

// %U: the issuing unit, its source path with dots for slashes (app/core/paths.cpp -> app.core.paths).
class UnitFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        if (msg.source.filename == nullptr)
            return;
        std::string_view path = path_below_root(msg.source.filename);
        const auto dot = path.rfind('.');
        const auto slash = path.find_last_of("/\\");
        if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
            path = path.substr(0, dot);
        for (char c : path)
            dest.push_back(c == '/' || c == '\\' ? '.' : c);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UnitFlag>(); }
};

// Colour marks (%G green, %K cyan, %Q the level's colour, %Z reset); they write nothing when the console is no terminal.
class ColourFlag final : public spdlog::custom_flag_formatter {
public:
    enum class Kind { green, cyan, level, reset };
    ColourFlag(Kind kind, bool enabled) : kind_(kind), enabled_(enabled) {}

    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        if (!enabled_)
            return;
        switch (kind_) {
        case Kind::green:
            append(dest, ANSI_GREEN);
            break;
        case Kind::cyan:
            append(dest, ANSI_CYAN);
            break;
        case Kind::level:
            append(dest, level_colour(msg.level));
            break;
        case Kind::reset:
            append(dest, ANSI_RESET);
            break;
        }
    }
    std::unique_ptr<custom_flag_formatter> clone() const override
    {
        return std::make_unique<ColourFlag>(kind_, enabled_);
    }

private:
    Kind kind_;
    bool enabled_;
};

// %v: the message with its control characters written as escapes, so that text taken from the network (a URL, a
// host name) can neither start a line of its own nor send codes to a terminal.
class MessageFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        append_escaped(dest, {msg.payload.data(), msg.payload.size()});
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<MessageFlag>(); }
};

bool stream_is_open(std::FILE* stream)
{
    if (stream == nullptr)
        return false;
    const int fd = ORVANE_FILENO(stream);
    if (fd < 0)
        return false;
#ifdef _WIN32
    return _get_osfhandle(fd) != -1;
#else
    return fcntl(fd, F_GETFD) != -1;
#endif
}

std::unique_ptr<spdlog::formatter> console_formatter(bool colour)
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    using Kind = ColourFlag::Kind;
    formatter->add_flag<MessageFlag>('v')
        .add_flag<LevelFlag>('N')
        .add_flag<UnitFlag>('U')
        .add_flag<ColourFlag>('G', Kind::green, colour)
        .add_flag<ColourFlag>('K', Kind::cyan, colour)
        .add_flag<ColourFlag>('Q', Kind::level, colour)
        .add_flag<ColourFlag>('Z', Kind::reset, colour)
        .set_pattern("%G%Y-%m-%d %H:%M:%S%Z | %^%N%$ | %K%U%Z:%K%!%Z:%K%#%Z - %Q%v%Z");
    return formatter;
}

std::unique_ptr<spdlog::formatter> file_formatter()
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<MessageFlag>('v').add_flag<LevelFlag>('N').add_flag<UnitFlag>('U').set_pattern(
        "%Y-%m-%d %H:%M:%S.%e | %N | %U:%!:%# - %v");
    return formatter;
}

// Rotated files are orvane.1.log, orvane.2.log, ...; the live file is never removed.
void remove_old_rotated_logs(const std::filesystem::path& log_file)
{
    const std::regex rotated(std::regex_replace(log_file.stem().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)")
                             + R"(\.\d+)" + std::regex_replace(log_file.extension().string(), std::regex(R"(\.)"), R"(\.)"));
    const auto cutoff = std::filesystem::file_time_type::clock::now() - LOG_RETENTION;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(log_file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!std::regex_match(name, rotated))
            continue;
        const auto written = entry.last_write_time(ec);
        if (!ec && written < cutoff)
            std::filesystem::remove(entry.path(), ec);
    }
}

std::shared_ptr<spdlog::logger> make_logger()
{
    auto default_sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    default_sink->set_level(spdlog::level::info);
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<MessageFlag>('v').set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%n] [%^%l%$] %v");
    default_sink->set_formatter(std::move(formatter));
    auto made = std::make_shared<spdlog::logger>("orvane", std::move(default_sink));
    made->set_level(spdlog::level::debug);
    made->flush_on(spdlog::level::debug);
    return made;
}

} // namespace

spdlog::logger& logger()
{
    static const std::shared_ptr<spdlog::logger> instance = make_logger();
    return *instance;
}

namespace {

// Steps 1 and 2 of the set-up: exactly one console output, on the given stream when the process has it.
void reset_to_console(ConsoleStream console_stream)
{
    auto& sinks = logger().sinks();
    sinks.clear();

    const bool to_stderr = console_stream == ConsoleStream::standard_error;
    std::FILE* stream = to_stderr ? stderr : stdout;
    if (!stream_is_open(stream))
        return;
    spdlog::sink_ptr console;
    if (to_stderr)
        console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    else
        console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    const bool colour = ORVANE_ISATTY(ORVANE_FILENO(stream)) != 0;
    console->set_formatter(console_formatter(colour));
    sinks.push_back(std::move(console));
}

} // namespace

void setup_logger(ConsoleStream console_stream)
{
    reset_to_console(console_stream);

    const auto log_file = paths::get_log_file_path();
    remove_old_rotated_logs(log_file);
    auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(log_file.string(), LOG_ROTATION_BYTES,
                                                                       LOG_ROTATED_FILES);
    file->set_level(spdlog::level::debug);
    file->set_formatter(file_formatter());
    logger().sinks().push_back(std::move(file));

    LOG_INFO("Logger initialized.");
}

void setup_console_logger(ConsoleStream console_stream)
{
    reset_to_console(console_stream);
    LOG_INFO("Logger initialized.");
}

} // namespace orvane
