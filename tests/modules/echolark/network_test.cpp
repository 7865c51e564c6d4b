#include "app/modules/echolark/network.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct NetworkCase {
    const char* text;
    NetworkParseStatus status;
    const char* first = "";
    const char* last = "";
    std::uint64_t count = 0;
};

class ParseNetworkTest : public ::testing::TestWithParam<NetworkCase> {};

TEST_P(ParseNetworkTest, GivesUsableHostsOrRefuses)
{
    const NetworkCase& c = GetParam();
    const NetworkParse parsed = parse_network(QString::fromUtf8(c.text));
    ASSERT_EQ(parsed.status, c.status) << c.text;
    if (c.status != NetworkParseStatus::ok)
        return;
    EXPECT_EQ(address_text(parsed.network.first_host()), QString::fromUtf8(c.first));
    EXPECT_EQ(address_text(parsed.network.last_host()), QString::fromUtf8(c.last));
    EXPECT_EQ(parsed.network.host_count(), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNetworkTest,
    ::testing::Values(NetworkCase{"192.168.1.0/24", NetworkParseStatus::ok, "192.168.1.1", "192.168.1.254", 254},
                      NetworkCase{"192.168.1.77/24", NetworkParseStatus::ok, "192.168.1.1", "192.168.1.254", 254},
                      NetworkCase{"10.0.0.0/31", NetworkParseStatus::ok, "10.0.0.0", "10.0.0.1", 2},
                      NetworkCase{"10.0.0.5/32", NetworkParseStatus::ok, "10.0.0.5", "10.0.0.5", 1},
                      NetworkCase{"10.0.0.5", NetworkParseStatus::ok, "10.0.0.5", "10.0.0.5", 1},
                      NetworkCase{"10.0.0.6/30", NetworkParseStatus::ok, "10.0.0.5", "10.0.0.6", 2},
                      NetworkCase{"172.16.200.9/16", NetworkParseStatus::ok, "172.16.0.1", "172.16.255.254", 65534},
                      NetworkCase{"255.255.255.255/32", NetworkParseStatus::ok, "255.255.255.255", "255.255.255.255",
                                  1},
                      NetworkCase{"10.0.0.0/15", NetworkParseStatus::too_large},
                      NetworkCase{"0.0.0.0/0", NetworkParseStatus::too_large},
                      NetworkCase{"fe80::/64", NetworkParseStatus::ipv6}, NetworkCase{"::1", NetworkParseStatus::ipv6},
                      NetworkCase{"", NetworkParseStatus::invalid},
                      NetworkCase{"192.168.1.0/33", NetworkParseStatus::invalid},
                      NetworkCase{"192.168.1.0/", NetworkParseStatus::invalid},
                      NetworkCase{"192.168.1/24", NetworkParseStatus::invalid},
                      NetworkCase{"192.168.1.256/24", NetworkParseStatus::invalid},
                      NetworkCase{"192.168.001.0/24", NetworkParseStatus::invalid},
                      NetworkCase{"192.168.1.0/24/1", NetworkParseStatus::invalid},
                      NetworkCase{" 192.168.1.0/24", NetworkParseStatus::invalid},
                      NetworkCase{"192.168.1.0/-1", NetworkParseStatus::invalid},
                      NetworkCase{"host.lan", NetworkParseStatus::invalid},
                      NetworkCase{"１92.168.1.0/24", NetworkParseStatus::invalid}));

TEST(NetworkRefusalText, NamesTheLimit)
{
    EXPECT_EQ(network_refusal_text(NetworkParseStatus::too_large),
              "Networks larger than /16 are not swept. Choose a smaller subnet.");
    EXPECT_TRUE(network_refusal_text(NetworkParseStatus::ipv6).contains(QLatin1String("/16")));
    EXPECT_EQ(network_refusal_text(NetworkParseStatus::invalid),
              "Please enter a valid CIDR subnet, e.g. 192.168.1.0/24");
}

} // namespace
} // namespace orvane
