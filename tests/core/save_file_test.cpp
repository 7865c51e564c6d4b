#include "app/core/save_file.h"

#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orvane {
namespace {

namespace fs = std::filesystem;

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveFile, WritesAndReplacesWholeFiles)
{
    test::TempBaseDir dir;
    const fs::path target = dir.path() / "hosts.csv";
    EXPECT_EQ(save_file_atomically(q(target), "first, longer text\r\n"), std::nullopt);
    EXPECT_EQ(save_file_atomically(q(target), "second\r\n"), std::nullopt);
    EXPECT_EQ(test::file_bytes(target), "second\r\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"hosts.csv"}) << "no temporary file is left beside it";
}

// Failures that stop root as well as anyone: a folder that is a regular file, a target that is a folder.
TEST(SaveFile, AnUnwritablePlaceIsReportedAndLeavesNoFile)
{
    test::TempBaseDir dir;
    std::ofstream(dir.path() / "file.txt") << "in the way";
    fs::create_directory(dir.path() / "taken.csv");
    const std::vector<std::string> before = names_in(dir.path());

    for (const fs::path& target : {dir.path() / "file.txt" / "out.csv", dir.path() / "taken.csv"}) {
        SCOPED_TRACE(target.string());
        test::LogCapture log;
        const auto error = save_file_atomically(q(target), "data\r\n");
        ASSERT_TRUE(error.has_value());
        const QString prefix = QStringLiteral("Cannot write %1: ").arg(QDir::toNativeSeparators(q(target)));
        EXPECT_TRUE(error->startsWith(prefix)) << error->toStdString();
        EXPECT_GT(error->size(), prefix.size()) << "the reason follows the path";
        EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Error exporting: " + error->toStdString()});
        EXPECT_EQ(names_in(dir.path()), before);
        EXPECT_EQ(test::file_bytes(dir.path() / "file.txt"), "in the way");
    }
}

} // namespace
} // namespace orvane
