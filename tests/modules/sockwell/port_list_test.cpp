#include "app/modules/sockwell/port_list.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace orvane {
namespace {

std::vector<int> span(int first, int last)
{
    std::vector<int> ports(static_cast<std::size_t>(last - first + 1));
    std::iota(ports.begin(), ports.end(), first);
    return ports;
}

struct ParseCase {
    QString text;
    std::vector<int> expected;
};

TEST(ParsePorts, ListsRangesAndIgnoredParts)
{
    const std::vector<ParseCase> cases{
        {QStringLiteral("22, 80 ,443"), {22, 80, 443}},
        {QStringLiteral("80 - 90"), {}},
        {QStringLiteral("80 -90"), {}},
        {QStringLiteral("8000-8000"), {8000}},
        {QStringLiteral("10-5"), {}},
        {QStringLiteral("0"), {}},
        {QStringLiteral("0-10"), {}},
        {QStringLiteral("65535"), {65535}},
        {QStringLiteral("65536"), {}},
        {QStringLiteral("65530-65536"), {}},
        {QStringLiteral("65534-65535"), {65534, 65535}},
        {QStringLiteral("80,80,79-81"), {79, 80, 81}},
        {QStringLiteral("+80"), {}},
        {QStringLiteral("8o"), {}},
        {QStringLiteral("web"), {}},
        {QStringLiteral("-5"), {}},
        {QStringLiteral("5-"), {}},
        {QStringLiteral("1-2-3"), {}},
        {QStringLiteral("-"), {}},
        {QStringLiteral("22;80"), {}},
        {QStringLiteral("22 80"), {}},
        {QStringLiteral("0080"), {80}},
        {QStringLiteral("0001-0003"), {1, 2, 3}},
        {QStringLiteral(""), {}},
        {QStringLiteral(" , ,, "), {}},
        {QStringLiteral("443,22,web,80"), {22, 80, 443}},
        {QStringLiteral("\t53\n"), {53}},
        {QStringLiteral("5-3,3-5,4"), {3, 4, 5}},
        {QStringLiteral("1.5"), {}},
        {QStringLiteral("1e3"), {}},
        {QStringLiteral("0x50"), {}},
        // Digits other than ASCII 0-9 do not count, nor does a full-width comma separate.
        {QStringLiteral("\u0668\u0660"), {}},
        {QStringLiteral("\uff18\uff10"), {}},
        {QStringLiteral("22\uff0c80"), {}},
        {QStringLiteral("22,\u00a080\u00a0"), {22, 80}},
        {QString::fromUtf16(u"8\u00000,22", 6), {22}},
        {QString::fromUtf16(u"80\u0000", 3), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_ports(c.text), c.expected) << "text: " << c.text.toStdString();
}

TEST(ParsePorts, LongDigitRunsNeverOverflow)
{
    const QString huge = QString(200, QLatin1Char('9'));
    const QString wraps = QStringLiteral("4294967376"); // 2^32 + 80
    const QString padded = QString(5000, QLatin1Char('0')) + QStringLiteral("443");
    EXPECT_TRUE(parse_ports(huge).empty());
    EXPECT_TRUE(parse_ports(wraps).empty());
    EXPECT_TRUE(parse_ports(QStringLiteral("18446744073709551696")).empty()); // 2^64 + 80
    EXPECT_TRUE(parse_ports(QStringLiteral("1-") + huge).empty());
    EXPECT_TRUE(parse_ports(QStringLiteral("1-") + wraps).empty());
    EXPECT_EQ(parse_ports(padded), std::vector<int>{443});
    EXPECT_EQ(parse_ports(padded + QStringLiteral("-") + padded), std::vector<int>{443});
}

TEST(ParsePorts, WideAndRepeatedInput)
{
    EXPECT_EQ(parse_ports(QStringLiteral("1-10000")), span(1, 10000));
    EXPECT_EQ(parse_ports(QStringLiteral("1-10000,1-10000")), span(1, 10000));
    EXPECT_EQ(parse_ports(QStringLiteral("1-65535")), span(1, 65535));

    EXPECT_TRUE(parse_ports(QString(100000, QLatin1Char(','))).empty());
    EXPECT_EQ(parse_ports(QString(100000, QLatin1Char(',')) + QStringLiteral("7")), std::vector<int>{7});

    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many << QStringLiteral("1-65535");
    EXPECT_EQ(parse_ports(many.join(QLatin1Char(','))).size(), 65535U);
}

TEST(Presets, NamesOrderAndLists)
{
    ASSERT_EQ(PRESETS.size(), 4U);
    const std::vector<std::pair<QString, std::size_t>> expected{
        {QStringLiteral("Common Ports"), 21}, {QStringLiteral("Web Ports"), 10},
        {QStringLiteral("Admin Ports"), 11},  {QStringLiteral("Custom"), 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(PRESETS[i].name, expected[i].first);
        EXPECT_EQ(parse_ports(PRESETS[i].ports).size(), expected[i].second) << PRESETS[i].name.toStdString();
    }
    EXPECT_EQ(PRESETS[1].ports, QStringLiteral("80,443,3000,5000,5173,8000,8080,8443,9000,9443"));
    EXPECT_EQ(find_preset(QStringLiteral("Admin Ports")), &PRESETS[2]);
    EXPECT_EQ(find_preset(QStringLiteral("admin ports")), nullptr);
}

TEST(TargetFromChooserText, TakesTheAddressBeforeTheLabel)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("192.168.1.20 (nas01)"), QStringLiteral("192.168.1.20")},
        {QStringLiteral("192.168.1.30 (\u2014)"), QStringLiteral("192.168.1.30")},
        {QStringLiteral("192.168.1.20 (nas (2nd floor))"), QStringLiteral("192.168.1.20")},
        {QStringLiteral("192.168.1.20 (nas"), QStringLiteral("192.168.1.20 (nas")},
        {QStringLiteral("  10.0.0.1  "), QStringLiteral("10.0.0.1")},
        {QStringLiteral(" 10.0.0.1 (a) "), QStringLiteral("10.0.0.1")},
        {QStringLiteral("10.0.0.1(a)"), QStringLiteral("10.0.0.1(a)")},
        {QStringLiteral("   "), QString()},
    };
    for (const auto& [text, target] : cases)
        EXPECT_EQ(target_from_chooser_text(text), target) << "text: " << text.toStdString();
}

TEST(IsValidIpv4, StrictDottedDecimal)
{
    for (const char* good : {"192.168.1.20", "0.0.0.0", "255.255.255.255", "127.0.0.1", "224.0.0.1", "10.0.0.0"})
        EXPECT_TRUE(is_valid_ipv4(QString::fromLatin1(good))) << good;
    for (const char* bad : {"192.168.001.20", "192.168.1", "192.168.1.256", "::1", "fe80::1", "1.2.3.4.5", "1..2.3",
                            "1.2.3.", ".1.2.3", "1.2.3.4 ", "01.2.3.4", "1.2.3.-4", "1.2.3.+4", "a.b.c.d", "1.2.3.1000",
                            "", "1,2,3,4"})
        EXPECT_FALSE(is_valid_ipv4(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(is_valid_ipv4(QStringLiteral("1.2.3.\u0664")));
}

struct CheckCase {
    QString target;
    QString ports;
    QString title; // empty when the request passes
    QString text;
};

TEST(CheckScanRequest, FirstFailingCheckWins)
{
    const QString invalid_target = QStringLiteral("Invalid Target");
    const QString invalid_ip = QStringLiteral("Invalid IP");
    const QString invalid_ports = QStringLiteral("Invalid Ports");
    const QString too_many = QStringLiteral("Too Many Ports");
    const std::vector<CheckCase> cases{
        {QStringLiteral("   "), QStringLiteral("80"), invalid_target, QStringLiteral("Please enter a target IP.")},
        {QString(), QStringLiteral("web"), invalid_target, QStringLiteral("Please enter a target IP.")},
        {QStringLiteral("192.168.1"), QStringLiteral("80"), invalid_ip,
         QStringLiteral("Please enter a valid IPv4 address.")},
        {QStringLiteral("192.168.1.20 (nas"), QStringLiteral("80"), invalid_ip,
         QStringLiteral("Please enter a valid IPv4 address.")},
        {QStringLiteral("bad"), QString(), invalid_ip, QStringLiteral("Please enter a valid IPv4 address.")},
        {QStringLiteral("192.168.1.20"), QString(), invalid_ports,
         QStringLiteral("Please enter valid port numbers (1-65535).")},
        {QStringLiteral("192.168.1.20"), QStringLiteral("80 - 90"), invalid_ports,
         QStringLiteral("Please enter valid port numbers (1-65535).")},
        {QStringLiteral("192.168.1.20"), QStringLiteral("1-10001"), too_many,
         QStringLiteral("Please select 10,000 ports or fewer for safe scanning.")},
        {QStringLiteral("192.168.1.20"), QStringLiteral("1-10000,20000"), too_many,
         QStringLiteral("Please select 10,000 ports or fewer for safe scanning.")},
        {QStringLiteral("192.168.1.20"), QStringLiteral("1-10000,1-10000"), QString(), QString()},
        {QStringLiteral("192.168.1.20 (nas (2nd floor))"), QStringLiteral("22"), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString() + " / " + c.ports.toStdString());
        const ScanRequestCheck check = check_scan_request(c.target, c.ports);
        EXPECT_EQ(check.ok, c.title.isEmpty());
        EXPECT_EQ(check.title, c.title);
        EXPECT_EQ(check.text, c.text);
    }
}

TEST(CheckScanRequest, PassingRequestCarriesTargetAndPorts)
{
    const ScanRequestCheck check =
        check_scan_request(QStringLiteral(" 192.168.1.20 (nas01) "), QStringLiteral("443, 22,80,22"));
    ASSERT_TRUE(check.ok);
    EXPECT_EQ(check.target, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(check.ports, (std::vector<int>{22, 80, 443}));
}

} // namespace
} // namespace orvane
