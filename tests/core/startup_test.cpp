// Start-up runs in a child process (this test executable in its "--run-app" mode), against a temporary base
// folder and working directory, so every run has a fresh application object and writes nothing here.

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct StartupRun {
    int exit_code = -1;
    std::string console;
    std::vector<std::string> log_messages; // the text after " - " of each file line
};

class StartupTest : public ::testing::Test {
protected:
    fs::path base() const { return fs::path(base_.path().toStdString()); }
    fs::path work() const { return fs::path(work_.path().toStdString()); }

    // as_a_user: root gives up its right to pass over file permissions, so that it meets them as a user would.
    StartupRun start(bool without_standard_output = false, bool as_a_user = false) const
    {
        QProcess process;
        if (without_standard_output)
            process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        process.setWorkingDirectory(work_.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("--run-app"), base_.path(), QStringLiteral("-platform"),
                         QStringLiteral("offscreen")};
        QString program = QCoreApplication::applicationFilePath();
        if (as_a_user && ::geteuid() == 0) {
            args.prepend(program);
            args = QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                               QStringLiteral("--inh-caps=-dac_override,-dac_read_search"), QStringLiteral("--")}
                + args;
            program = QStringLiteral("setpriv");
        }
        process.start(program, args);
        StartupRun run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "start-up did not end";
            return run;
        }
        run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.console = process.readAll().toStdString();
        std::ifstream in(base() / "logs" / "orvane.log");
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find(" - ");
            run.log_messages.push_back(at == std::string::npos ? line : line.substr(at + 3));
        }
        return run;
    }

    void write_work_file(const std::string& name, const std::string& content) const
    {
        std::ofstream(work() / name, std::ios::binary) << content;
    }

private:
    QTemporaryDir base_;
    QTemporaryDir work_;
};

TEST_F(StartupTest, NormalStartLogsEveryStepInOrderAndExitsWithTheLoopResult)
{
    const StartupRun run = start();
    EXPECT_EQ(run.exit_code, 0) << run.console;
    const std::string db_line = "Database initialized successfully at " + (base() / "data" / "orvane.db").string();
    const std::vector<std::string> expected{"Logger initialized.",   "Starting Orvane...",     "Configuration loaded.",
                                            db_line,                 "MainWindow initialized.", "Application loop started."};
    std::vector<std::string> milestones;
    for (const auto& message : run.log_messages)
        if (std::find(expected.begin(), expected.end(), message) != expected.end())
            milestones.push_back(message);
    EXPECT_EQ(milestones, expected);
    ASSERT_FALSE(run.log_messages.empty());
    EXPECT_EQ(run.log_messages.front(), "Logger initialized.");
    EXPECT_TRUE(fs::exists(base() / "data" / "orvane.db"));
    // Not a terminal, so no colour marks: the plain console layout.
    const std::regex console_line(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| INFO     \| )"
                                  R"(app\.core\.logger:setup_logger:\d+ - Logger initialized\.\n)");
    EXPECT_TRUE(std::regex_search(run.console, console_line)) << run.console;
}

TEST_F(StartupTest, WithoutStandardOutputTheFileGetsTheSameRecords)
{
    const StartupRun run = start(/*without_standard_output=*/true);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.console.find("Logger initialized."), std::string::npos);
    ASSERT_FALSE(run.log_messages.empty());
    EXPECT_EQ(run.log_messages.front(), "Logger initialized.");
    // The window's monitors start and stop on a thread of their own, so their lines may come after the loop's.
    std::vector<std::string> own;
    for (const auto& message : run.log_messages)
        if (message.rfind("Monitor scheduler ", 0) != 0)
            own.push_back(message);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), "Application loop started.");
}

TEST_F(StartupTest, UnusableConfigContentStillStarts)
{
    for (const char* content : {"{", "[1,2]", "42"}) {
        write_work_file("config.json", content);
        const StartupRun run = start();
        EXPECT_EQ(run.exit_code, 0) << content << "\n" << run.console;
        EXPECT_NE(std::find(run.log_messages.begin(), run.log_messages.end(), "Configuration loaded."),
                  run.log_messages.end())
            << content;
    }
}

TEST_F(StartupTest, AConfigFolderFailsStartup)
{
    fs::create_directory(work() / "config.json");
    const StartupRun run = start();
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_EQ(run.log_messages.size(), 3U) << run.console;
    EXPECT_EQ(run.log_messages[0], "Logger initialized.");
    EXPECT_EQ(run.log_messages[1], "Starting Orvane...");
    EXPECT_TRUE(run.log_messages[2].starts_with("Failed to start application: ")) << run.log_messages[2];
}

TEST_F(StartupTest, ALogsFolderThatCannotBeCreatedFailsOnTheConsole)
{
    std::ofstream(base() / "logs") << "a file in the way";
    const StartupRun run = start();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.console.find("Failed to start application: "), std::string::npos) << run.console;
}

TEST_F(StartupTest, AReadOnlyDataFolderStillOpensTheWindowOverWhatIsStored)
{
    ASSERT_EQ(start().exit_code, 0); // makes the inventory and the log
    // As a read-only mount leaves them: no file or folder below the base can be written.
    const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto passable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const fs::path files[] = {base() / "logs" / "orvane.log", base() / "data" / "orvane.db"};
    const fs::path folders[] = {base() / "logs", base() / "data", base()};
    for (const fs::path& file : files)
        fs::permissions(file, readable);
    for (const fs::path& folder : folders)
        fs::permissions(folder, readable | passable);
    const auto bytes = [&] {
        std::ifstream in(files[1], std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    const StartupRun run = start(false, true);
    for (const fs::path& folder : folders)
        fs::permissions(folder, fs::perms::owner_all);
    for (const fs::path& file : files)
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(run.exit_code, 0) << run.console;
    for (const char* text : {"Cannot open the log file, logging to the console only: ", " is read-only: what it holds "
                                                                                         "is shown, and nothing is "
                                                                                         "saved to it.",
                             "MainWindow initialized."})
        EXPECT_NE(run.console.find(text), std::string::npos) << text << "\n" << run.console;
}

TEST_F(StartupTest, ADatabaseFileThatIsNoDatabaseIsLoggedAndTheWindowStillOpens)
{
    for (const char* content : {"this is plain text, not a database file, and it is long enough", ""}) {
        fs::create_directories(base() / "data");
        std::ofstream(base() / "data" / "orvane.db", std::ios::binary | std::ios::trunc) << content;
        const StartupRun run = start();
        EXPECT_EQ(run.exit_code, 0) << run.console;
        const bool empty_file = *content == '\0';
        const std::string expected_prefix =
            empty_file ? "Database initialized successfully at " : "Error initializing database: file is not a database";
        EXPECT_NE(std::find_if(run.log_messages.begin(), run.log_messages.end(),
                               [&](const std::string& m) { return m.starts_with(expected_prefix); }),
                  run.log_messages.end())
            << "content: '" << content << "'\n" << run.console;
        EXPECT_NE(std::find(run.log_messages.begin(), run.log_messages.end(), "MainWindow initialized."),
                  run.log_messages.end());
        fs::remove(base() / "logs" / "orvane.log");
    }
}

} // namespace
} // namespace orvane
