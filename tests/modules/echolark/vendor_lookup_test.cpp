#include "app/modules/echolark/vendor_lookup.h"

#include "tests/support/fake_commands.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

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

} // namespace
} // namespace orvane
