#include "app/core/logger.h"

#include "tests/support/temp_dir.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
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

} // namespace
} // namespace orvane
