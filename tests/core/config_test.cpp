#include "app/core/config.h"

#include "tests/support/log_capture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// config.json is read from the working directory, so each test works in a folder of its own.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    static void write_config(const std::string& content) { std::ofstream(CONFIG_FILE, std::ios::binary) << content; }

private:
    QTemporaryDir dir_;
    QString previous_;
};

TEST_F(ConfigTest, MissingFileGivesAnEmptyObject)
{
    EXPECT_EQ(load_config(), nlohmann::json::object());
}

TEST_F(ConfigTest, ContentIsKeptOrReplacedByAnEmptyObject)
{
    const struct {
        const char* content;
        nlohmann::json expected;
    } cases[] = {
        {"{", nlohmann::json::object()},
        {"", nlohmann::json::object()},
        {"not json", nlohmann::json::object()},
        {"[1,2]", nlohmann::json::array({1, 2})},
        {"42", 42},
        {R"({"theme": "dark", "n": [1]})", nlohmann::json{{"theme", "dark"}, {"n", {1}}}},
    };
    for (const auto& c : cases) {
        write_config(c.content);
        EXPECT_EQ(load_config(), c.expected) << "content: " << c.content;
    }
}

TEST_F(ConfigTest, AFolderNamedConfigJsonFailsOutward)
{
    fs::create_directory(CONFIG_FILE);
    EXPECT_THROW(load_config(), std::runtime_error);
}

TEST_F(ConfigTest, AnUnreadableFileFailsOutward)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their permissions";
    write_config("{}");
    fs::permissions(CONFIG_FILE, fs::perms::none);
    EXPECT_THROW(load_config(), std::runtime_error);
}

TEST_F(ConfigTest, APipeADeviceOrAHugeFileIsNotReadAndTheDefaultsServe)
{
    const struct {
        const char* what;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        // Opening a named pipe waits for a writer, and none comes.
        {"named pipe", [] { ASSERT_EQ(::mkfifo(CONFIG_FILE, 0600), 0); },
         "config.json is a named pipe, not a regular file; using the default settings."},
        {"device", [] { fs::create_symlink("/dev/zero", CONFIG_FILE); },
         "config.json is a device, not a regular file; using the default settings."},
        {"huge file",
         [] {
             write_config("{}");
             fs::resize_file(CONFIG_FILE, 300 * 1024 * 1024); // sparse: nothing is written
         },
         "config.json is 300 MB, more than the 1 MB it may hold; using the default settings."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        test::LogCapture log;
        EXPECT_EQ(load_config(), nlohmann::json::object());
        EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR " + c.message});
        fs::remove(CONFIG_FILE);
    }
    // The largest file that is read.
    write_config("{\"pad\": \"" + std::string(CONFIG_FILE_LIMIT - 11, 'x') + "\"}");
    ASSERT_EQ(fs::file_size(CONFIG_FILE), CONFIG_FILE_LIMIT);
    EXPECT_EQ(load_config()["pad"].get<std::string>().size(), CONFIG_FILE_LIMIT - 11);
}

TEST_F(ConfigTest, SaveWritesIndentedJsonThatLoadsBack)
{
    write_config("old content that is longer than the new one");
    const nlohmann::json settings{{"a", 1}, {"b", {true, nullptr}}};
    save_config(settings);

    std::ifstream in(CONFIG_FILE);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "{\n    \"a\": 1,\n    \"b\": [\n        true,\n        null\n    ]\n}");
    EXPECT_EQ(load_config(), settings);
}

} // namespace
} // namespace orvane
