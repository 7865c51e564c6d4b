#include "app/modules/echolark/device_lookup.h"

#include "tests/support/fake_commands.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <thread>

namespace orvane {
namespace {

using test::EcholarkDataDir;
using test::LogCapture;

const QString UNKNOWN = QStringLiteral("Unknown");

struct NamingCase {
    const char* label;
    const char* ip;
    const char* hostname; // nullptr: the lookup failed
    const char* confidence;
    QString display_name;
};

class NamingTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NamingTest, GradesAndChoosesTheDisplayName)
{
    const NamingCase& c = GetParam();
    EcholarkDataDir data; // no override file
    HostRecord record;
    record.ip = QString::fromUtf8(c.ip);
    const std::pair<QString, QString> name =
        c.hostname ? std::pair{QString::fromUtf8(c.hostname), REVERSE_DNS_SOURCE} : std::pair{UNKNOWN, UNKNOWN};
    apply_naming(record, name, device_db());

    EXPECT_EQ(record.confidence, QString::fromUtf8(c.confidence)) << c.label;
    EXPECT_EQ(record.display_name, c.display_name) << c.label;
    EXPECT_EQ(record.hostname, name.first) << c.label;
    EXPECT_EQ(record.source, name.second) << c.label;
    EXPECT_EQ(record.device_type, "Unclassified");
    EXPECT_EQ(record.manual_override, "No");
    EXPECT_EQ(record.vendor_over_applied, "No");
    EXPECT_TRUE(record.vendor_override.isEmpty());
    EXPECT_TRUE(record.notes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamingTest,
    ::testing::Values(NamingCase{"no name", "192.168.1.5", nullptr, "Low", DASH},
                      NamingCase{"plain name", "192.168.1.5", "printer.lan", "Medium", QStringLiteral("printer.lan")},
                      NamingCase{"docker", "192.168.1.5", "my-DoCkEr-host", "Low", DASH},
                      NamingCase{"localhost suffix", "192.168.1.5", "localhost.localdomain", "Low",
                                 QStringLiteral("localhost.localdomain")},
                      NamingCase{"localhost", "192.168.1.5", "LocalHost", "Low", DASH},
                      NamingCase{"unknown inside", "192.168.1.5", "unknown-device", "Low",
                                 QStringLiteral("unknown-device")},
                      NamingCase{"NONE", "192.168.1.5", "NONE", "Medium", DASH},
                      NamingCase{"null", "192.168.1.5", "null", "Medium", DASH},
                      NamingCase{"the address itself", "192.168.1.5", "192.168.1.5", "Medium", DASH}));

TEST(DeviceOverrides, TakePrecedenceAsTheRulesSay)
{
    EcholarkDataDir data;
    data.write(QStringLiteral("devices.local.csv"), "IP,DisplayName,DeviceType,VendorOverride,Notes\n"
                                                    "192.168.1.10,  NAS  ,Storage,Acme Corp,rack 2\n"
                                                    "192.168.1.11,,,,\n"
                                                    "192.168.1.12,Printer\n"
                                                    "192.168.001.013,Leading zeros,,,\n");

    HostRecord full;
    full.ip = QStringLiteral("192.168.1.10");
    apply_naming(full, {UNKNOWN, UNKNOWN}, device_db());
    EXPECT_EQ(full.display_name, "NAS");
    EXPECT_EQ(full.device_type, "Storage");
    EXPECT_EQ(full.vendor_override, "Acme Corp");
    EXPECT_EQ(full.vendor_over_applied, "Yes");
    EXPECT_EQ(full.notes, "rack 2");
    EXPECT_EQ(full.confidence, "High");
    EXPECT_EQ(full.source, "Manual Override");
    EXPECT_EQ(full.manual_override, "Yes");
    EXPECT_EQ(full.hostname, UNKNOWN);

    // An empty row still counts as an override, but the display name falls back to the reverse name.
    HostRecord empty;
    empty.ip = QStringLiteral("192.168.1.11");
    apply_naming(empty, {QStringLiteral("docker-1"), REVERSE_DNS_SOURCE}, device_db());
    EXPECT_EQ(empty.display_name, DASH);
    EXPECT_EQ(empty.confidence, "High");
    EXPECT_EQ(empty.manual_override, "Yes");
    EXPECT_EQ(empty.vendor_over_applied, "No");
    EXPECT_TRUE(empty.vendor_override.isEmpty());
    EXPECT_EQ(empty.device_type, "Unclassified");

    HostRecord short_row;
    short_row.ip = QStringLiteral("192.168.1.12");
    apply_naming(short_row, {UNKNOWN, UNKNOWN}, device_db());
    EXPECT_EQ(short_row.display_name, "Printer");
    EXPECT_EQ(short_row.device_type, "Unclassified");

    EXPECT_FALSE(device_db().get_override(QStringLiteral("192.168.1.13")).has_value());
    EXPECT_TRUE(device_db().get_override(QStringLiteral("192.168.001.013")).has_value());
}

TEST(DeviceOverrides, FileRules)
{
    struct Case {
        const char* label;
        QByteArray bytes;
        qsizetype rows;
        std::string log_line; // empty: no INFO or ERROR line
    };
    const QString path = QDir::toNativeSeparators(QStringLiteral("data/devices.local.csv"));
    const std::string count_prefix = "INFO Loaded ";
    const std::vector<Case> cases{
        {"later row replaces, both counted", "IP,DisplayName\n10.0.0.1,first\n10.0.0.1,second\n\n  \n", 1,
         "INFO Loaded 2 custom device overrides from " + path.toStdString()},
        {"columns in any order, others ignored, quoted fields", "Notes,Extra,IP\n\"a, b\",x,10.0.0.1\n", 1,
         "INFO Loaded 1 custom device overrides from " + path.toStdString()},
        {"header matched exactly", "ip,DisplayName\n10.0.0.1,x\n", 0, ""},
        {"byte-order mark skipped", "\xEF\xBB\xBFIP,DisplayName\n10.0.0.1,x\n", 1,
         "INFO Loaded 1 custom device overrides from " + path.toStdString()},
        {"invalid UTF-8 keeps the rows before", "IP,DisplayName\n10.0.0.1,x\n10.0.0.2,\xFF\n10.0.0.3,z\n", 1,
         "ERROR Error loading " + path.toStdString() + ": invalid UTF-8 in row 3"},
        {"header only", "IP,DisplayName\n", 0, ""},
    };
    for (const Case& c : cases) {
        EcholarkDataDir data;
        data.write(QStringLiteral("devices.local.csv"), c.bytes);
        LogCapture log;
        const DeviceLookup& lookup = device_db();
        EXPECT_EQ(lookup.size(), c.rows) << c.label;
        if (c.log_line.empty()) {
            EXPECT_TRUE(log.lines().empty()) << c.label;
        } else {
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.log_line}) << c.label;
        }
    }

    EcholarkDataDir replaced;
    replaced.write(QStringLiteral("devices.local.csv"), "IP,DisplayName\n10.0.0.1,first\n10.0.0.1,second\n");
    EXPECT_EQ(device_db().get_override(QStringLiteral("10.0.0.1"))->DisplayName, "second");
}

TEST(DeviceOverrides, MissingFileIsSilentAndTheTableIsReadOnce)
{
    EcholarkDataDir data;
    LogCapture log;
    EXPECT_EQ(device_db().size(), 0);
    data.write(QStringLiteral("devices.local.csv"), "IP\n10.0.0.1\n");
    EXPECT_EQ(device_db().size(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(DeviceOverrides, FirstUseFromTwoThreadsBuildsOneTable)
{
    EcholarkDataDir data;
    data.write(QStringLiteral("devices.local.csv"), "IP\n10.0.0.1\n");
    LogCapture log;
    const DeviceLookup* seen[2] = {};
    std::thread a([&] { seen[0] = &device_db(); });
    std::thread b([&] { seen[1] = &device_db(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(GetHostname, UsesTheResolverAndLabelsTheSource)
{
    test::FakeResolver resolver({{QStringLiteral("127.0.0.7"), QStringLiteral("seven.lan")}});
    EXPECT_EQ(get_hostname(QStringLiteral("127.0.0.7")), std::pair(QStringLiteral("seven.lan"), REVERSE_DNS_SOURCE));
    EXPECT_EQ(get_hostname(QStringLiteral("127.0.0.8")), std::pair(UNKNOWN, UNKNOWN));
    EXPECT_NE(REVERSE_DNS_SOURCE, UNKNOWN);
    EXPECT_NE(REVERSE_DNS_SOURCE, "Manual Override");
}

} // namespace
} // namespace orvane
