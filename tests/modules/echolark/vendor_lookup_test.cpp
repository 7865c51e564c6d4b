#include "app/modules/echolark/vendor_lookup.h"

#include "tests/support/fake_commands.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>

namespace orvane {
namespace {

using test::EcholarkDataDir;
using test::LogCapture;

TEST(NormalizeMac, CommonFormsAndLeftovers)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("aa-bb-cc-dd-ee-ff"), QStringLiteral("AA:BB:CC:DD:EE:FF")},
        {QStringLiteral("  aa:bb:cc:dd:ee:ff \t"), QStringLiteral("AA:BB:CC:DD:EE:FF")},
        {QStringLiteral("aabb.ccdd.eeff"), QStringLiteral("AA:BB:CC:DD:EE:FF")},
        {QStringLiteral("aa-bb:cc-dd:ee-ff"), QStringLiteral("AA:BB:CC:DD:EE:FF")},
        {QStringLiteral("abc"), QStringLiteral("ABC")},
        {QStringLiteral(" x-y "), QStringLiteral(" X-Y ")},
        {QStringLiteral("Pending..."), QStringLiteral("PENDING...")},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(normalize_mac(given), expected) << given.toStdString();
}

TEST(IsHostMac, OnlyAnAddressOneInterfaceCanOwn)
{
    const std::pair<const char*, bool> cases[] = {
        {"B8:27:EB:12:34:56", true},  {"02:42:AC:11:00:02", true},  // locally administered unicast
        {"00:00:00:00:00:00", false}, {"FF:FF:FF:FF:FF:FF", false}, // no entry yet, broadcast
        {"01:00:5E:00:00:01", false}, {"33:33:00:00:00:01", false}, // multicast
        {"b8:27:eb:12:34:56", false}, {"Pending...", false},       // not normalised, not a MAC
    };
    for (const auto& [mac, expected] : cases)
        EXPECT_EQ(is_host_mac(QString::fromLatin1(mac)), expected) << mac;
}

TEST(BuiltinOui, HoldsEveryPrefixOnce)
{
    QSet<QString> prefixes;
    QSet<QString> vendors;
    for (const auto& [prefix, vendor] : BUILTIN_OUI) {
        prefixes.insert(QString::fromLatin1(prefix));
        vendors.insert(QString::fromLatin1(vendor));
        EXPECT_EQ(normalize_mac(QString::fromLatin1(prefix) + QStringLiteral(":00:00:00")).left(8), prefix);
    }
    EXPECT_EQ(prefixes.size(), 74);
    EXPECT_EQ(vendors.size(), 29);
}

TEST(GetVendor, LooksUpThePrefixAndLogsIt)
{
    EcholarkDataDir data;
    LogCapture log;
    const VendorLookup& vendors = vendor_db();
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("52:54:00:12:34:56")), "QEMU/KVM");
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("e0-d5-5e-00-00-01")), "Gigabyte");
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("B8:27:EB:12:34:56")), "Raspberry Pi Foundation");
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("FF:FF:FF:FF:FF:FF")), "Unknown");
    EXPECT_TRUE(log.contains("DEBUG Vendor Lookup: Original='e0-d5-5e-00-00-01' | Normalized='E0:D5:5E:00:00:01' | "
                             "OUI='E0:D5:5E' | Vendor='Gigabyte'"));

    const std::size_t before = log.lines().size();
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("Pending...")), "Unknown");
    EXPECT_EQ(vendors.get_vendor(QString()), "Unknown");
    EXPECT_EQ(log.lines().size(), before);

    EXPECT_EQ(vendors.get_vendor(QStringLiteral("abc")), "Unknown");
    EXPECT_TRUE(log.contains("DEBUG Vendor Lookup failed: invalid length for normalized MAC 'ABC'"));
    // Not a MAC, but long enough for a prefix.
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("00:11:32:zz")), "Synology");
}

TEST(VendorFile, AppliesRowsOnTopOfTheBuiltinTable)
{
    EcholarkDataDir data;
    data.write(QStringLiteral("oui.csv"), "Vendor,OUI\n"
                                          "Acme,aa-bb-cc\n"
                                          "NAS maker,00:11:32:AA:BB:CC\n"
                                          "Short,AABBCC\n"
                                          "Odd,AABBCCDD\n"
                                          ",DD:EE:FF\n"
                                          "Nobody,\n");
    LogCapture log;
    const VendorLookup& vendors = vendor_db();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Loaded 3 custom OUI entries from " +
                                                    QDir::toNativeSeparators("data/oui.csv").toStdString()});
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("aa:bb:cc:00:00:01")), "Acme");
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("00:11:32:00:00:01")), "NAS maker");
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("AA:BB:CC:DD:00:01")), "Acme");
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("DD:EE:FF:00:00:01")), "Unknown");
    EXPECT_EQ(vendors.get_vendor(QStringLiteral("B8:27:EB:00:00:01")), "Raspberry Pi Foundation");
}

TEST(VendorFile, ByteOrderMarkAndBrokenFiles)
{
    {
        EcholarkDataDir data;
        data.write(QStringLiteral("oui.csv"), "\xEF\xBB\xBFOUI,Vendor\nAA:BB:CC,Acme\n");
        EXPECT_EQ(vendor_db().get_vendor(QStringLiteral("AA:BB:CC:00:00:01")), "Acme");
    }
    {
        EcholarkDataDir data;
        data.write(QStringLiteral("oui.csv"), "OUI,Vendor\nAA:BB:CC,Acme\nDD:EE:FF,\xC3\x28\nAB:CD:EF,Late\n");
        LogCapture log;
        const VendorLookup& vendors = vendor_db();
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("AA:BB:CC:00:00:01")), "Acme");
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("AB:CD:EF:00:00:01")), "Unknown");
        EXPECT_TRUE(log.contains_prefix("ERROR Error loading " +
                                        QDir::toNativeSeparators("data/oui.csv").toStdString() + ": "));
        EXPECT_FALSE(log.contains_prefix("INFO Loaded"));
    }
}

TEST(VendorFile, APipeOrAHugeFileIsNotReadAndTheBuiltinTableServes)
{
    const auto pipe = [](const QString& path) { ASSERT_EQ(::mkfifo(path.toStdString().c_str(), 0600), 0); };
    const struct {
        const char* what;
        std::function<QString(const EcholarkDataDir&)> make; // returns the file's path as the log names it
        std::string reason;
    } cases[] = {
        {"named pipe",
         [&](const EcholarkDataDir&) {
             pipe(QStringLiteral("data/oui.csv"));
             return QDir::toNativeSeparators(QStringLiteral("data/oui.csv"));
         },
         "is a named pipe, not a regular file"},
        {"huge file",
         [](const EcholarkDataDir& data) {
             data.write(QStringLiteral("oui.csv"), "OUI,Vendor\nAA:BB:CC,Acme\n");
             std::filesystem::resize_file("data/oui.csv", 17 * 1024 * 1024); // sparse: nothing is written
             return QDir::toNativeSeparators(QStringLiteral("data/oui.csv"));
         },
         "is 17 MB, more than the 16 MB it may hold"},
        {"registry file that is a pipe",
         [&](const EcholarkDataDir& data) {
             const QString path = data.registry_dir() + QStringLiteral("/oui.csv");
             pipe(path);
             return QDir::toNativeSeparators(path);
         },
         "is a named pipe, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EcholarkDataDir data;
        const std::string path = c.make(data).toStdString();
        LogCapture log;
        const VendorLookup& vendors = vendor_db();
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("B8:27:EB:00:00:01")), "Raspberry Pi Foundation");
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("DD:EE:FF:00:00:01")), "Unknown"); // asks the registry
        EXPECT_TRUE(log.contains("ERROR Error loading " + path + ": " + path + " " + c.reason))
            << testing::PrintToString(log.lines());
    }
}

// The same registry rows in every layered test: an MA-S inside an MA-M inside an MA-L, and private blocks.
void write_registry(const EcholarkDataDir& data)
{
    const QByteArray header = "Registry,Assignment,Organization Name,Organization Address\n";
    data.write_registry(QStringLiteral("oui.csv"), header + "MA-L,70B3D5,IEEE Registration Authority,445 Hoes Lane\n"
                                                            "MA-L,B827EB,Raspberry Pi Trading Ltd,\n"
                                                            "MA-L,001132,Synology Incorporated,\n"
                                                            "MA-L,001122,Registry Corp,\n"
                                                            "MA-L,9C93E4,Private,\n"
                                                            "MA-L,3C22FB,\"Apple, Inc.\",1 Infinite Loop\n");
    data.write_registry(QStringLiteral("mam.csv"), header + "MA-M,70B3D5F,Middle Block GmbH,\n");
    data.write_registry(QStringLiteral("oui36.csv"), header + "MA-S,70B3D5F2F,TELEPLATFORMS,\"Polbina st., 3/1\"\n"
                                                              "MA-S,70B3D5F30,Private,\n");
}

TEST(VendorLayers, TableThenFileThenRegistryThenRandomized)
{
    EcholarkDataDir data;
    data.write(QStringLiteral("oui.csv"), "OUI,Vendor\n"
                                          "00:11:22,Csv Corp\n"
                                          "AA:BB:CC,Acme\n");
    write_registry(data);
    const VendorLookup& vendors = vendor_db();

    const std::vector<std::pair<const char*, const char*>> cases{
        // The built-in table comes first, locally administered prefixes included.
        {"B8:27:EB:12:34:56", "Raspberry Pi Foundation"},
        {"00:11:32:00:00:01", "Synology"},
        {"02:42:AC:11:00:02", "Docker"},
        {"FE:FF:FF:00:00:01", "Proxmox (Virtual)"},
        // Then the user's file, over the registry and the randomized rule.
        {"00:11:22:33:44:55", "Csv Corp"},
        {"AA:BB:CC:00:00:01", "Acme"},
        // Then the registry's longest block.
        {"70-b3-d5-f2-f1-23", "TELEPLATFORMS"},
        {"70:B3:D5:F0:00:01", "Middle Block GmbH"},
        {"70:B3:D5:00:00:01", "IEEE Registration Authority"},
        {"3C:22:FB:00:00:01", "Apple, Inc."},
        {"70:B3:D5:F3:00:01", "Unknown"},
        {"9C:93:E4:00:00:01", "Unknown"},
        // Locally administered unicast addresses that no table knows.
        {"DA:A1:19:00:00:01", "Randomized MAC"},
        {"02:00:00:00:00:01", "Randomized MAC"},
        {"6e:5c:1a:00:00:01", "Randomized MAC"},
        // Group addresses name no maker, whatever their local bit.
        {"FF:FF:FF:FF:FF:FF", "Unknown"},
        {"01:00:5E:00:00:FB", "Unknown"},
        {"33:33:00:00:00:01", "Unknown"},
        {"03:00:00:00:00:01", "Unknown"},
        // Universally administered and unregistered.
        {"00:00:00:00:00:01", "Unknown"},
        // Long enough for a prefix but not a MAC: only the prefix table answers.
        {"DA:A1:19:zz", "Unknown"},
        {"70:B3:D5:F2:F1", "Unknown"},
        {"00:11:32:zz", "Synology"},
    };
    for (const auto& [mac, vendor] : cases)
        EXPECT_EQ(vendors.get_vendor(QString::fromLatin1(mac)), vendor) << mac;
}

TEST(VendorLayers, LogLineCarriesTheAnswerFromBeneathTheTable)
{
    EcholarkDataDir data;
    write_registry(data);
    LogCapture log;
    const VendorLookup& vendors = vendor_db();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Loaded 9 IEEE registry entries from " +
                                                    QDir::toNativeSeparators(data.registry_dir()).toStdString()});
    vendors.get_vendor(QStringLiteral("70-b3-d5-f2-f1-23"));
    vendors.get_vendor(QStringLiteral("da:a1:19:00:00:01"));
    EXPECT_TRUE(log.contains("DEBUG Vendor Lookup: Original='70-b3-d5-f2-f1-23' | Normalized='70:B3:D5:F2:F1:23' | "
                             "OUI='70:B3:D5' | Vendor='TELEPLATFORMS'"));
    EXPECT_TRUE(log.contains("DEBUG Vendor Lookup: Original='da:a1:19:00:00:01' | Normalized='DA:A1:19:00:00:01' | "
                             "OUI='DA:A1:19' | Vendor='Randomized MAC'"));
}

TEST(VendorLayers, MissingRegistryIsSilentAndAnswersAsBefore)
{
    for (const bool folder_exists : {true, false}) {
        EcholarkDataDir data;
        if (!folder_exists)
            set_ieee_registry_dir_override(data.path() + QStringLiteral("/absent"));
        LogCapture log;
        const VendorLookup& vendors = vendor_db();
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("70:B3:D5:F2:F1:23")), "Unknown");
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("3C:22:FB:00:00:01")), "Unknown");
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("52:54:00:12:34:56")), "QEMU/KVM");
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("FF:FF:FF:FF:FF:FF")), "Unknown");
        EXPECT_EQ(vendors.get_vendor(QStringLiteral("DA:A1:19:00:00:01")), "Randomized MAC");
    }
}

TEST(VendorLayers, RegistryIsReadOnceWhenThreadsArriveTogether)
{
    EcholarkDataDir data;
    write_registry(data);
    LogCapture log;
    std::vector<const VendorLookup*> seen(4, nullptr);
    {
        std::vector<std::jthread> threads;
        for (auto& slot : seen)
            threads.emplace_back([&slot] { slot = &vendor_db(); });
    }
    for (const VendorLookup* lookup : seen)
        EXPECT_EQ(lookup, seen.front());
    EXPECT_EQ(log.lines().size(), 1U);
    EXPECT_EQ(seen.front()->get_vendor(QStringLiteral("70:B3:D5:F2:F1:23")), "TELEPLATFORMS");
}

} // namespace
} // namespace orvane
