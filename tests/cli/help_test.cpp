#include "tests/support/cli_run.h"

#include "app/modules/sockwell/port_list.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::run_cli;

TEST(CliHelp, NamesEveryCommandOptionPresetAndExitCode)
{
    for (const char* flag : {"--help", "-h"}) {
        const test::CliRun run = run_cli(flag, {});
        EXPECT_EQ(run.code, cli::EXIT_OK) << flag;
        EXPECT_TRUE(run.err.empty());
        for (const char* text : {"Usage: orvane-cli", "sweep CIDR", "ports IP", "web URL", "inventory export",
                                 "completion bash", "--no-tcp-probe", "--save", "--ports", "--preset", "--insecure", "--format",
                                 "monitor add", "monitor list", "monitor remove ID", "monitor run", "monitor retention", "--max-mb",
                                 "p95_30d", "map [--format json|dot]", "--kind",
                                 "--target", "--name", "--interval", "--retries", "--metrics", "orvane_monitor_up",
                                 "--version", "Exit status:", "  0 ", "  1 ", "  2 "})
            EXPECT_NE(run.out.find(text), std::string::npos) << text;
        for (const PortPreset& preset : PRESETS) {
            if (preset.name != CUSTOM_PRESET) {
                EXPECT_NE(run.out.find('"' + preset.name.toStdString() + '"'), std::string::npos);
            }
        }
    }
}

TEST(CliHelp, VersionAndCompletionPrintTheirTextAndOtherWordsAreUsageErrors)
{
    const test::CliRun version = run_cli("--version", {});
    EXPECT_EQ(version.code, cli::EXIT_OK);
    EXPECT_EQ(version.out.rfind("orvane-cli v", 0), 0u) << version.out;

    const test::CliRun completion = run_cli("completion", {"bash"});
    EXPECT_EQ(completion.code, cli::EXIT_OK);
    EXPECT_NE(completion.out.find("complete -F _orvane_cli orvane-cli"), std::string::npos);

    for (const auto& [command, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"completion", {}}, {"completion", {"zsh"}}, {"--help", {"extra"}}, {"--version", {"extra"}}}) {
        const test::CliRun run = run_cli(command, args);
        EXPECT_EQ(run.code, cli::EXIT_USAGE) << command;
        EXPECT_TRUE(run.out.empty()) << command;
        EXPECT_NE(run.err.find("usage: orvane-cli"), std::string::npos) << command;
    }
}

} // namespace
} // namespace orvane
