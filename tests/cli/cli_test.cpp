#include "tools/cli/cli.h"

#include "app/core/logger.h"
#include "app/core/paths.h"
#include "tests/support/cli_run.h"
#include "tests/support/fake_commands.h"
#include "tests/support/inventory_fixture.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;

// Each test leaves the logger with the outputs it found.
class CliLoggingTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = logger().sinks(); }
    void TearDown() override { logger().sinks() = saved_; }

private:
    std::vector<spdlog::sink_ptr> saved_;
};

TEST_F(CliLoggingTest, LogFileThatCannotBeOpenedLeavesTheConsoleAndTheCommandsWorking)
{
    const struct {
        const char* name;
        std::function<void(const fs::path& base)> block;
    } cases[] = {
        {"a file where the logs folder belongs", [](const fs::path& base) { std::ofstream(base / "logs") << "x"; }},
        {"a folder where the log file belongs",
         [](const fs::path& base) { fs::create_directories(base / "logs" / "orvane.log"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempInventory inventory;
        test::EcholarkDataDir data;
        test::FakeCommands fake;
        test::FakeResolver resolver;
        fake.set_ping({{QStringLiteral("127.0.0.1"), test::FakeCommands::reply(QStringLiteral("127.0.0.1"))}});
        const fs::path base = paths::get_app_data_dir();
        c.block(base);

        std::ostringstream warning;
        testing::internal::CaptureStderr();
        setup_logging(warning);
        const test::CliRun run = test::run_cli("sweep", {"127.0.0.1"});
        const std::string console = testing::internal::GetCapturedStderr();

        const std::string text = warning.str();
        const std::string prefix =
            "orvane-cli: cannot open the log file " + (base / "logs" / "orvane.log").string() + ": ";
        const std::string suffix = "; logging to the console only\n";
        EXPECT_TRUE(text.starts_with(prefix)) << text;
        EXPECT_TRUE(text.ends_with(suffix)) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line";
        EXPECT_GT(text.size(), prefix.size() + suffix.size()) << "the failure's own text";

        const auto& sinks = logger().sinks();
        ASSERT_EQ(sinks.size(), 1U);
        EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(sinks[0]), nullptr);
        EXPECT_NE(console.find(" - Logger initialized.\n"), std::string::npos) << console;
        EXPECT_NE(console.find(" - Starting Echolark scan on 127.0.0.1\n"), std::string::npos) << console;

        ASSERT_EQ(run.code, EXIT_OK) << run.err;
        const auto hosts = run.lines();
        ASSERT_EQ(hosts.size(), 1U);
        EXPECT_EQ(hosts[0]["ip"], "127.0.0.1");
    }
}

TEST_F(CliLoggingTest, LogFileThatOpensGivesNoWarning)
{
    test::TempInventory inventory;
    std::ostringstream warning;
    testing::internal::CaptureStderr();
    setup_logging(warning);
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(warning.str(), "");
    const auto& sinks = logger().sinks();
    ASSERT_EQ(sinks.size(), 2U);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(sinks[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(sinks[1]), nullptr);
    EXPECT_TRUE(fs::exists(paths::get_app_data_dir() / "logs" / "orvane.log"));
}

} // namespace
} // namespace orvane::cli
