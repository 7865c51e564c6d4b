#include "app/modules/echolark/ieee_registry.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace orvane {
namespace {

using test::LogCapture;

constexpr char HEADER[] = "Registry,Assignment,Organization Name,Organization Address\n";

// A registry folder of its own for each test.
class RegistryDir final {
public:
    void write(const QString& name, const QByteArray& rows) const
    {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(HEADER) + rows);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

std::uint64_t mac(const char* text)
{
    return QString::fromLatin1(text).remove(QLatin1Char(':')).toULongLong(nullptr, 16);
}

TEST(IeeeRegistry, TheLongestRegisteredBlockAnswers)
{
    RegistryDir dir;
    dir.write(QStringLiteral("oui.csv"),
              "MA-L,70B3D5,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554 \n"
              "MA-L,B827EB,Raspberry Pi Foundation,\"Mitchell Wood House, Caldecote\n Cambridgeshire GB\"\n"
              "MA-L,1100AA,Private,\n"
              "MA-L,080030,NETWORK RESEARCH CORPORATION,\n"
              "MA-L,080030,CERN,\n"
              "ma-l,a4c138,\tTelink Semiconductor (Taipei) Co. Ltd.  ,\n"
              "MA-L,0050C2,Société Générale,\n");
    dir.write(QStringLiteral("mam.csv"), "MA-M,70B3D5F,Middle Block GmbH,\n"
                                         "MA-M,741AE09,Private,\n");
    dir.write(QStringLiteral("oui36.csv"), "MA-S,70B3D5F2F,TELEPLATFORMS,\"Polbina st., 3/1 Moscow  RU 109388 \"\n"
                                           "MA-S,70B3D5F30,Private,\n"
                                           "MA-S,70B3D5F31,Middle Block GmbH,\n");
    const IeeeRegistry registry(dir.path());

    const std::vector<std::pair<const char*, QString>> cases{
        {"70:B3:D5:F2:F1:23", QStringLiteral("TELEPLATFORMS")},
        {"70:B3:D5:F2:FF:FF", QStringLiteral("TELEPLATFORMS")},
        {"70:B3:D5:F2:E0:00", QStringLiteral("Middle Block GmbH")},
        {"70:B3:D5:F3:10:00", QStringLiteral("Middle Block GmbH")},
        {"70:B3:D5:01:23:45", QStringLiteral("IEEE Registration Authority")},
        // A private block inside a named one hides the outer name.
        {"70:B3:D5:F3:00:01", QString()},
        {"11:00:AA:00:00:01", QString()},
        {"74:1A:E0:90:00:01", QString()},
        {"B8:27:EB:12:34:56", QStringLiteral("Raspberry Pi Foundation")},
        {"08:00:30:00:00:01", QStringLiteral("NETWORK RESEARCH CORPORATION")},
        {"A4:C1:38:00:00:01", QStringLiteral("Telink Semiconductor (Taipei) Co. Ltd.")},
        {"00:50:C2:00:00:01", QStringLiteral("Société Générale")},
        {"70:B3:D4:FF:FF:FF", QString()},
        {"70:B3:D6:00:00:00", QString()},
        {"FF:FF:FF:FF:FF:FF", QString()},
        {"00:00:00:00:00:00", QString()},
    };
    for (const auto& [address, organization] : cases)
        EXPECT_EQ(registry.organization(mac(address)), organization) << address;
    EXPECT_EQ(registry.size(), 11U);
}

TEST(IeeeRegistry, SkipsRowsThatAreNotBlocks)
{
    RegistryDir dir;
    dir.write(QStringLiteral("oui.csv"), "MA-L,70B3D,Five Digits,\n"
                                         "MA-L,70B3D5F2F0,Ten Digits,\n"
                                         "MA-L,GGGGGG,Not Hex,\n"
                                         "MA-L,+70B3D,Signed,\n"
                                         "MA-L,70 B3 D5,Spaced,\n"
                                         "MA-L,70B3D5,   ,\n"
                                         "MA-L,,Nobody,\n"
                                         "MA-L\n"
                                         "\n"
                                         "MA-L, 001122 ,Padded,\n");
    LogCapture log;
    const IeeeRegistry registry(dir.path());
    EXPECT_EQ(registry.size(), 1U);
    EXPECT_EQ(registry.organization(mac("00:11:22:33:44:55")), "Padded");
    EXPECT_EQ(registry.organization(mac("70:B3:D5:F2:F1:23")), "");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Loaded 1 IEEE registry entries from " +
                                                    QDir::toNativeSeparators(dir.path()).toStdString()});
}

TEST(IeeeRegistry, MissingFilesAreSilent)
{
    RegistryDir dir;
    LogCapture log;
    EXPECT_EQ(IeeeRegistry(dir.path()).size(), 0U);
    EXPECT_EQ(IeeeRegistry(dir.path() + QStringLiteral("/absent")).size(), 0U);
    EXPECT_TRUE(log.lines().empty());

    // Each file stands on its own.
    dir.write(QStringLiteral("oui36.csv"), "MA-S,70B3D5F2F,TELEPLATFORMS,\n");
    const IeeeRegistry registry(dir.path());
    EXPECT_EQ(registry.organization(mac("70:B3:D5:F2:F1:23")), "TELEPLATFORMS");
    EXPECT_EQ(registry.organization(mac("70:B3:D5:00:00:00")), "");
}

TEST(IeeeRegistry, BadBytesAndUnreadableFiles)
{
    RegistryDir dir;
    // Bytes that are not UTF-8 are replaced, not fatal: the registry is the IEEE's text, shown as far as it reads.
    dir.write(QStringLiteral("mam.csv"), "MA-M,70B3D5F,Bad \xC3\x28 Name,\n"
                                         "MA-M,0011223,After,\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("oui.csv")));
    LogCapture log;
    const IeeeRegistry registry(dir.path());
    EXPECT_EQ(registry.organization(mac("70:B3:D5:F0:00:01")), QStringLiteral("Bad \uFFFD( Name"));
    EXPECT_EQ(registry.organization(mac("00:11:22:30:00:01")), "After");
    const QString path = QDir::toNativeSeparators(dir.path() + QStringLiteral("/oui.csv"));
    EXPECT_TRUE(log.contains_prefix("ERROR Error loading " + path.toStdString() + ": "));
    EXPECT_TRUE(log.contains_prefix("INFO Loaded 2 IEEE registry entries from "));
}

// The one test that reads the installed registry; skipped where the ieee-data package is absent.
TEST(IeeeRegistry, InstalledRegistry)
{
    const QString folder = ieee_registry_dir();
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("oui36.csv"))))
        GTEST_SKIP() << "no IEEE registry in " << folder.toStdString();
    const IeeeRegistry registry(folder);
    EXPECT_GT(registry.size(), 30000U);
    EXPECT_EQ(registry.organization(mac("70:B3:D5:F2:F1:23")), "TELEPLATFORMS");
}

} // namespace
} // namespace orvane
