#include "app/core/logger.h"

#include "tests/support/temp_dir.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Standard output goes to a terminal while this lives, so that the console output is set up with its colours.
class StdoutOnTerminal final {
public:
    StdoutOnTerminal()
    {
        termios raw{};
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0 || tcgetattr(slave_, &raw) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        // Line breaks as written: no carriage return added.
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(slave_, STDOUT_FILENO);
    }
    ~StdoutOnTerminal()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        close(slave_);
        close(master_);
    }
    StdoutOnTerminal(const StdoutOnTerminal&) = delete;
    StdoutOnTerminal& operator=(const StdoutOnTerminal&) = delete;

    // What reached the terminal so far.
    std::string read_all()
    {
        std::fflush(stdout);
        std::string text;
        pollfd ready{master_, POLLIN, 0};
        char buffer[4096];
        while (poll(&ready, 1, 200) > 0) {
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    int saved_ = -1;
};

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every test leaves the logger as it found it: outputs in a removed temporary folder would be useless.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = logger().sinks(); }
    void TearDown() override { logger().sinks() = saved_; }

    test::TempBaseDir base_;

private:
    std::vector<spdlog::sink_ptr> saved_;
};

TEST_F(LoggerTest, SetupTwiceLeavesOneConsoleAndOneFile)
{
    setup_logger();
    setup_logger();
    const auto& sinks = logger().sinks();
    ASSERT_EQ(sinks.size(), 2U);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stdout_color_sink_mt>(sinks[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(sinks[1]), nullptr);
}

TEST_F(LoggerTest, FileStartsWithLoggerInitializedAndNamesTheUnit)
{
    setup_logger();
    LOG_ERROR("Something failed: {}", "disk full");
    const auto lines = read_lines(base_.path() / "logs" / "orvane.log");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[0].find("| INFO     | app.core.logger:setup_logger:"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" - Logger initialized.")) << lines[0];
    EXPECT_NE(lines[1].find("| ERROR    | tests.core.logger_test:TestBody:"), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" - Something failed: disk full")) << lines[1];
}

// A cached object keeps the source name of the compile that made it: relative to a build folder, or below another
// clone of the project.
TEST_F(LoggerTest, TheUnitIsNamedFromBelowTheRootWhereverTheSourceWasCompiled)
{
    setup_logger();
    const struct {
        const char* file;
        const char* unit;
    } cases[] = {
        {"../app/core/paths.cpp", "app.core.paths"},
        {"/elsewhere/clone/tests/core/paths_test.cpp", "tests.core.paths_test"},
        {"/home/someone/tools/orvane/app/modules/echolark/scanner.cpp", "app.modules.echolark.scanner"},
        {"tools/cli/main.cpp", "tools.cli.main"},
    };
    for (const auto& c : cases)
        logger().log(spdlog::source_loc{c.file, 7, "run"}, spdlog::level::err, "seen");
    const auto lines = read_lines(base_.path() / "logs" / "orvane.log");
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NE(lines[i + 1].find(std::string("| ERROR    | ") + cases[i].unit + ":run:7 - seen"), std::string::npos)
            << lines[i + 1];
}

TEST_F(LoggerTest, RecordsFromManyThreadsArriveAsWholeLines)
{
    setup_logger();
    constexpr int threads = 8;
    constexpr int per_thread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < per_thread; ++i)
                LOG_DEBUG("Ping failed for 127.0.{}.{}", t, i);
        });
    for (auto& w : workers)
        w.join();

    const auto lines = read_lines(base_.path() / "logs" / "orvane.log");
    ASSERT_EQ(lines.size(), 1U + threads * per_thread);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_NE(lines[i].find("| DEBUG    | tests.core.logger_test:"), std::string::npos) << lines[i];
}

TEST_F(LoggerTest, RotatedFilesOlderThanAWeekAreRemoved)
{
    const fs::path logs = base_.path() / "logs";
    fs::create_directories(logs);
    const auto now = fs::file_time_type::clock::now();
    const struct {
        const char* name;
        std::chrono::hours age;
        bool kept;
    } files[] = {
        {"orvane.1.log", std::chrono::hours(24 * 8), false},
        {"orvane.2.log", std::chrono::hours(24 * 6), true},
        {"orvane.log.bak", std::chrono::hours(24 * 30), true},
        {"other.1.log", std::chrono::hours(24 * 30), true},
    };
    for (const auto& f : files) {
        std::ofstream(logs / f.name) << "old";
        fs::last_write_time(logs / f.name, now - f.age);
    }
    setup_logger();
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(logs / f.name), f.kept) << f.name;
}

TEST_F(LoggerTest, LogsFolderThatCannotBeCreatedFailsSetup)
{
    std::ofstream(base_.path() / "logs") << "a file in the way";
    EXPECT_THROW(setup_logger(), fs::filesystem_error);
}

TEST_F(LoggerTest, LogFileThatCannotBeOpenedFailsSetupWithTheConsoleInPlace)
{
    fs::create_directories(base_.path() / "logs" / "orvane.log");
    EXPECT_THROW(setup_logger(ConsoleStream::standard_error), std::exception);
    const auto& sinks = logger().sinks();
    ASSERT_EQ(sinks.size(), 1U);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(sinks[0]), nullptr);

    setup_console_logger(ConsoleStream::standard_error);
    EXPECT_EQ(logger().sinks().size(), 1U);
}

// A URL or host name holding a line break or escape codes would otherwise forge a record or reach the terminal raw;
// the colours that the console output adds itself still do.
TEST_F(LoggerTest, ControlCharactersOfAMessageAreEscapedOnTheConsoleAndInTheFile)
{
    const std::string forged = "http://127.0.0.1/a\r\n2024-05-01 14:03:09 | ERROR    | forged\x1b[2J\tend\x7f";
    const std::string escaped = "http://127.0.0.1/a\\r\\n2024-05-01 14:03:09 | ERROR    | forged\\x1b[2J\\tend\\x7f";
    std::string console;
    {
        StdoutOnTerminal terminal;
        setup_logger();
        LOG_ERROR("Checking {}", forged);
        console = terminal.read_all();
    }

    EXPECT_NE(console.find("\x1b[32m"), std::string::npos) << "the time is green";
    EXPECT_NE(console.find("\x1b[31m"), std::string::npos) << "the error is red";
    const std::string uncoloured = std::regex_replace(console, std::regex("\x1b\\[[0-9;]*m"), "");
    EXPECT_EQ(uncoloured.find('\x1b'), std::string::npos) << "no escape code but the colours";
    EXPECT_EQ(uncoloured.find('\r'), std::string::npos);
    const auto console_lines = split_lines(uncoloured);
    ASSERT_EQ(console_lines.size(), 2U) << uncoloured;
    EXPECT_NE(console_lines[1].find(" | ERROR    | tests.core.logger_test:TestBody:"), std::string::npos);
    EXPECT_TRUE(console_lines[1].ends_with(" - Checking " + escaped)) << console_lines[1];

    const auto lines = read_lines(base_.path() / "logs" / "orvane.log");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_TRUE(lines[1].ends_with(" - Checking " + escaped)) << lines[1];
}

TEST_F(LoggerTest, EveryControlCharacterIsWrittenAsAnEscape)
{
    const struct {
        std::string message;
        std::string written;
    } cases[] = {
        {"line\nbreak", "line\\nbreak"},
        {"carriage\rreturn\ttab", "carriage\\rreturn\\ttab"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x01\x1f\x1b[31mred", "\\x01\\x1f\\x1b[31mred"},
        {"delete\x7f", "delete\\x7f"},
        // U+009B, the one-byte form of ESC [.
        {"csi\xc2\x9b" "2J", "csi\\u009b2J"},
        // Printable text, other UTF-8 and backslashes stay as they are (a Windows path keeps its separators).
        {"caf\xc3\xa9 \xc2\xa0\xe2\x9c\x93 data\\oui.csv", "caf\xc3\xa9 \xc2\xa0\xe2\x9c\x93 data\\oui.csv"},
    };
    setup_logger(ConsoleStream::standard_error);
    for (const auto& c : cases)
        LOG_INFO("{}", c.message);

    const auto lines = read_lines(base_.path() / "logs" / "orvane.log");
    ASSERT_EQ(lines.size(), 1U + std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(lines[i + 1].ends_with(" - " + cases[i].written)) << lines[i + 1];
}

} // namespace
} // namespace orvane
