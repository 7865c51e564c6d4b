#include "app/core/paths.h"

#include "tests/support/temp_dir.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Paths, DevelopmentBuildUsesTheProjectRoot)
{
    ASSERT_FALSE(paths::is_packaged()) << "tests run against the development build";
    const fs::path root = paths::get_app_data_dir();
    EXPECT_TRUE(root.is_absolute());
    EXPECT_TRUE(fs::exists(root / "main.cpp"));
    EXPECT_TRUE(fs::is_directory(root / "app" / "core"));
}

TEST(Paths, PackagedBaseFolderFollowsLocalAppData)
{
    const struct {
        const char* name;
        std::optional<std::string> local_app_data;
        std::optional<std::string> xdg_data_home;
        std::string expected;
    } cases[] = {
        {"set", "/tmp/lad", std::nullopt, "/tmp/lad/Orvane"},
        {"set wins over XDG", "/tmp/lad", "/tmp/xdg", "/tmp/lad/Orvane"},
        {"empty falls back to XDG", "", "/tmp/xdg", "/tmp/xdg/Orvane"},
        {"unset falls back to XDG", std::nullopt, "/tmp/xdg", "/tmp/xdg/Orvane"},
        {"unset, no XDG: home data folder", std::nullopt, "", "/home/someone/.local/share/Orvane"},
    };
    const ScopedEnv home("HOME", "/home/someone");
    for (const auto& c : cases) {
        const ScopedEnv lad("LOCALAPPDATA", c.local_app_data);
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
        EXPECT_EQ(paths::packaged_base_dir(), fs::path(c.expected)) << c.name;
    }
}

TEST(Paths, FoldersAreCreatedOnEveryCall)
{
    test::TempBaseDir base;
    const fs::path nested = base.path() / "not" / "yet";
    paths::set_base_dir_override(nested);

    EXPECT_EQ(paths::get_database_path(), nested / "data" / "orvane.db");
    EXPECT_TRUE(fs::is_directory(nested / "data"));
    EXPECT_FALSE(fs::exists(nested / "logs")) << "the logs folder comes only with its own call";

    EXPECT_EQ(paths::get_log_file_path(), nested / "logs" / "orvane.log");
    EXPECT_TRUE(fs::is_directory(nested / "logs"));
    EXPECT_FALSE(fs::exists(nested / "data" / "orvane.db")) << "files are created by their users, not here";

    fs::remove_all(nested / "data");
    paths::get_data_dir();
    EXPECT_TRUE(fs::is_directory(nested / "data")) << "a removed folder comes back";
}

TEST(Paths, AFileInTheWayFailsOutward)
{
    test::TempBaseDir base;
    std::ofstream(base.path() / "logs") << "not a folder";
    EXPECT_THROW(paths::get_logs_dir(), fs::filesystem_error);
    EXPECT_NO_THROW(paths::get_data_dir());
}

} // namespace
} // namespace orvane
