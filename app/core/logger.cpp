#include "app/core/logger.h"

#include "app/core/paths.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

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

// "7,270"
std::string grouped(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// The logger, with ERROR records that repeat folded: the first of a run is written, the ones that follow are
// counted, and one line says how many there were once the run ends (REPEAT_QUIET without one) or every
// REPEAT_REPORT_EVERY while it goes on. Records repeat when they come from the same line of code with the same
// failure text (what follows the last ": "), so one failure met by every monitor in turn is one run.
class FoldingLogger final : public spdlog::logger {
public:
    using spdlog::logger::logger;

    ~FoldingLogger() override
    {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        if (watcher_.joinable())
            watcher_.join();
    }

    // Writes the count of every run still open.
    void report_all() { report(close_runs(true)); }

    void forget()
    {
        std::lock_guard lock(mutex_);
        runs_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        std::vector<Report> due = close_runs(false);
        bool write = true;
        if (msg.level == spdlog::level::err) {
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            const auto [run, first] = runs_.try_emplace(key_of(msg));
            if (first) {
                run->second.started = now;
                run->second.last = now;
            } else {
                write = false;
                ++run->second.repeats;
                run->second.text.assign(msg.payload.data(), msg.payload.size());
                run->second.source = msg.source;
                run->second.last = now;
                if (now - run->second.started >= REPEAT_REPORT_EVERY) {
                    due.push_back(report_of(run->second));
                    run->second.started = now;
                    run->second.repeats = 0;
                }
                watch();
            }
        }
        report(due);
        if (write)
            spdlog::logger::sink_it_(msg);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto REPEAT_QUIET = std::chrono::seconds(10);
    static constexpr auto REPEAT_REPORT_EVERY = std::chrono::minutes(5);

    struct Run {
        Clock::time_point started; // of the run, or of its last report
        Clock::time_point last;
        std::uint64_t repeats = 0;
        std::string text; // the last repeat's
        spdlog::source_loc source;
    };
    struct Report {
        std::string text;
        spdlog::source_loc source;
    };

    static std::string key_of(const spdlog::details::log_msg& msg)
    {
        const std::string_view payload(msg.payload.data(), msg.payload.size());
        const auto colon = payload.rfind(": ");
        const std::string_view failure = colon == std::string_view::npos ? payload : payload.substr(colon + 2);
        if (msg.source.filename == nullptr)
            return std::string(payload);
        return std::string(msg.source.filename) + ":" + std::to_string(msg.source.line) + ":" + std::string(failure);
    }

    static Report report_of(const Run& run)
    {
        const auto seconds = std::chrono::duration<double>(run.last - run.started).count();
        const long long shown = std::max(1LL, std::llround(seconds));
        return {run.text + " (repeated " + grouped(run.repeats) + (run.repeats == 1 ? " time" : " times") + " in "
                    + std::to_string(shown) + " s)",
                run.source};
    }

    std::vector<Report> close_runs(bool all)
    {
        std::vector<Report> due;
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        for (auto it = runs_.begin(); it != runs_.end();) {
            if (!all && now - it->second.last < REPEAT_QUIET) {
                ++it;
                continue;
            }
            if (it->second.repeats > 0)
                due.push_back(report_of(it->second));
            it = runs_.erase(it);
        }
        return due;
    }

    // Outside the lock: writing goes through sink_it_ again.
    void report(const std::vector<Report>& due)
    {
        for (const Report& line : due)
            spdlog::logger::sink_it_(spdlog::details::log_msg(line.source, name(), spdlog::level::err, line.text));
    }

    // A run that ends with nothing logged after it is reported all the same: a thread looks every 2 s while runs
    // with repeats are open. Started at the first repeat (under mutex_), so a program that never repeats an error
    // has no such thread.
    void watch()
    {
        if (watcher_.joinable())
            return;
        watcher_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!closing_) {
                wake_.wait_for(lock, std::chrono::seconds(2));
                const bool open = std::any_of(runs_.begin(), runs_.end(), [](const auto& run) {
                    return run.second.repeats > 0;
                });
                if (closing_ || !open)
                    continue;
                lock.unlock();
                report(close_runs(false));
                lock.lock();
            }
        });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool closing_ = false;
    std::map<std::string, Run> runs_;
    std::thread watcher_;
};

std::shared_ptr<FoldingLogger> make_logger()
{
    auto default_sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    default_sink->set_level(spdlog::level::info);
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<MessageFlag>('v').set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%n] [%^%l%$] %v");
    default_sink->set_formatter(std::move(formatter));
    auto made = std::make_shared<FoldingLogger>("orvane", std::move(default_sink));
    made->set_level(spdlog::level::debug);
    made->flush_on(spdlog::level::debug);
    return made;
}

FoldingLogger& folding_logger()
{
    static const std::shared_ptr<FoldingLogger> instance = make_logger();
    return *instance;
}

} // namespace

spdlog::logger& logger()
{
    return folding_logger();
}

void report_repeated_errors()
{
    folding_logger().report_all();
}

void forget_repeated_errors()
{
    folding_logger().forget();
}

namespace {

// Steps 1 and 2 of the set-up: exactly one console output, on the given stream when the process has it.
void reset_to_console(ConsoleStream console_stream)
{
    report_repeated_errors(); // to the outputs that saw the runs begin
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
