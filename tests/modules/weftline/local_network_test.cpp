#include "app/modules/weftline/local_network.h"

#include "app/modules/weftline/map_graph.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

quint32 ip(const char* text)
{
    return *ipv4_value(QString::fromLatin1(text));
}

TEST(LocalNetworkTest, RoutesKeepTheirGatewaysPrefixesAndMetricsAndSkipWhatIsNotARoute)
{
    const QString table = QStringLiteral(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "wg0\t00000A0A\t0100000A\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
        "eth1\t0002A8C0\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" // not up
        "eth2\tZZZZZZZZ\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "short line\n");
    const std::vector<RouteEntry> routes = parse_route_table(table);
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0], (RouteEntry{"eth0", 0, 0, ip("192.168.1.1"), 100}));
    EXPECT_EQ(routes[1], (RouteEntry{"eth0", ip("192.168.1.0"), 24, std::nullopt, 100}));
    EXPECT_EQ(routes[2], (RouteEntry{"wg0", ip("10.10.0.0"), 16, ip("10.0.0.1"), 0}));
}

TEST(LocalNetworkTest, NeighboursAreCompleteEntriesOnlyUpToTheLimit)
{
    QString table = QStringLiteral(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.1      0x1         0x2         A4:91:B1:0C:22:F0     *        eth0\n"
        "192.168.1.7      0x1         0x0         00:00:00:00:00:00     *        eth0\n" // incomplete
        "192.168.1.8      0x1         0x2         not-a-mac             *        eth0\n"
        "999.1.1.1        0x1         0x2         a4:91:b1:0c:22:f1     *        eth0\n"
        "192.168.1.20     0x1         0x6         00:11:32:aa:bb:cc     *        eth0\n");
    EXPECT_EQ(parse_neighbour_table(table),
              (std::vector<NeighbourEntry>{{"192.168.1.1", "a4:91:b1:0c:22:f0", "eth0"},
                                           {"192.168.1.20", "00:11:32:aa:bb:cc", "eth0"}}));

    // A flood of entries: the first ones kept, the rest counted.
    QString flood = QStringLiteral("IP address HW type Flags HW address Mask Device\n");
    for (int i = 0; i < 30'000; ++i)
        flood += QStringLiteral("10.%1.%2.%3 0x1 0x2 02:00:00:%4:%5:%6 * eth0\n")
                     .arg(i / 65536)
                     .arg(i / 256 % 256)
                     .arg(i % 256)
                     .arg(i / 65536, 2, 16, QLatin1Char('0'))
                     .arg(i / 256 % 256, 2, 16, QLatin1Char('0'))
                     .arg(i % 256, 2, 16, QLatin1Char('0'));
    int dropped = 0;
    EXPECT_EQ(parse_neighbour_table(flood, MAX_NEIGHBOURS, &dropped).size(), static_cast<std::size_t>(MAX_NEIGHBOURS));
    EXPECT_EQ(dropped, 30'000 - MAX_NEIGHBOURS);
}

TEST(LocalNetworkTest, ThisMachineHasALoopbackFreeView)
{
    const LocalView view = read_local_view();
    for (const RouteEntry& route : view.routes)
        EXPECT_NE(route.interface, "lo");
    for (const LocalAddress& address : view.addresses)
        EXPECT_NE(address.address >> 24, 127u);
}

} // namespace
} // namespace orvane
