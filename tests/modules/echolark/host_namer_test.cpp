#include "app/modules/echolark/host_namer.h"

#include "app/modules/echolark/dns_reverse_lookup.h"
#include "app/modules/echolark/network.h"
#include "tests/support/loopback_dns_server.h"
#include "tests/support/naming_fixtures.h"
#include "tests/support/udp_responder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <numeric>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::DnsBehaviour;
using test::DnsMode;
using test::DnsServerOptions;
using test::id_of;
using test::LoopbackDnsServer;
using test::mdns_ptr_answer;
using test::NamingSeams;
using test::netbios_status_answer;
using test::UdpResponder;
using Name = HostNamer::Name;

const Name UNKNOWN{QStringLiteral("Unknown"), QStringLiteral("Unknown")};

std::uint32_t address(const QString& text)
{
    return parse_network(text).network.network;
}

// 127.0.3.first, 127.0.3.first+1, ...: loopback addresses that no hosts file names.
std::vector<std::uint32_t> addresses(int first, int count)
{
    std::vector<std::uint32_t> list;
    for (int i = 0; i < count; ++i)
        list.push_back(address(QStringLiteral("127.0.3.%1").arg(first + i)));
    return list;
}

struct Naming {
    std::vector<std::size_t> order;
    std::vector<Name> names;
    qint64 elapsed_ms = 0;
};

Naming name_all(const std::vector<std::uint32_t>& list, const std::atomic<bool>& running,
                const std::function<void(std::size_t)>& on_named = {})
{
    Naming naming;
    QElapsedTimer clock;
    clock.start();
    HostNamer namer(list, running);
    namer.run([&](std::size_t index, const Name& name) {
        naming.order.push_back(index);
        naming.names.push_back(name);
        if (on_named)
            on_named(index);
    });
    naming.elapsed_ms = clock.elapsed();
    return naming;
}

Naming name_all(const std::vector<std::uint32_t>& list)
{
    const std::atomic<bool> running{true};
    return name_all(list, running);
}

std::vector<std::size_t> indices(std::size_t count)
{
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

Name dns_name(std::uint32_t host)
{
    return {QString::fromStdString(LoopbackDnsServer::generated_name(address_text(host).toStdString())),
            REVERSE_DNS_SOURCE};
}

TEST(HostNamer, NamesEveryHostInAddressOrderWithABoundedNumberOfLookups)
{
    LoopbackDnsServer dns(DnsBehaviour::delay(200ms));
    const NamingSeams seams(dns, {0, 0});
    const std::vector<std::uint32_t> list = addresses(1, 40);
    int queries_before_first_answer = -1;
    const std::atomic<bool> running{true};

    const Naming naming = name_all(list, running, [&](std::size_t) {
        if (queries_before_first_answer < 0)
            queries_before_first_answer = dns.query_count();
    });

    EXPECT_EQ(queries_before_first_answer, HostNamer::MAX_LOOKUPS_IN_FLIGHT);
    EXPECT_EQ(naming.order, indices(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(naming.names[i], dns_name(list[i])) << i;
}

TEST(HostNamer, RetransmitsWhatTheResolverDropsAndGoesOnWhileAnswersCome)
{
    struct Case {
        const char* what;
        DnsBehaviour behaviour;
        int hosts;
    };
    for (const Case& c : {Case{"drops each first query", {DnsMode::drop_first}, 8},
                          Case{"answers 20 a second", DnsBehaviour::rate_limited(20), 50}}) {
        LoopbackDnsServer dns(c.behaviour);
        const NamingSeams seams(dns, {0, 0});
        const std::vector<std::uint32_t> list = addresses(1, c.hosts);

        const Naming naming = name_all(list);

        ASSERT_EQ(naming.names.size(), list.size()) << c.what;
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(naming.names[i], dns_name(list[i])) << c.what << " " << i;
    }
}

TEST(HostNamer, ASilentOrHostileResolverLeavesHostsUnknownWithinTheIdleLimit)
{
    for (const DnsMode mode : {DnsMode::never, DnsMode::wrong_id, DnsMode::other_socket, DnsMode::pointer_loop,
                               DnsMode::long_name, DnsMode::raw_bytes, DnsMode::truncated}) {
        LoopbackDnsServer dns(DnsBehaviour{mode});
        const NamingSeams seams(dns, {0, 0});
        const std::vector<std::uint32_t> list = addresses(1, 3);

        const Naming naming = name_all(list);

        const std::string what = test::to_string(DnsBehaviour{mode});
        EXPECT_EQ(naming.names, std::vector<Name>(list.size(), UNKNOWN)) << what;
        EXPECT_GT(dns.query_count(), 0) << what;
        // The idle limit, plus room for a loaded machine; the resolver alone would take 3.5 s per query.
        EXPECT_LT(naming.elapsed_ms, HostNamer::IDLE_LIMIT_MS + 2000) << what;
    }
}

TEST(HostNamer, StopEndsNamingAtOnce)
{
    LoopbackDnsServer dns(DnsBehaviour{DnsMode::never});
    const NamingSeams seams(dns, {0, 0});
    std::atomic<bool> running{true};
    std::thread stopper([&running] {
        std::this_thread::sleep_for(300ms);
        running.store(false);
    });

    const Naming naming = name_all(addresses(1, 5), running);
    stopper.join();

    EXPECT_TRUE(naming.names.empty());
    EXPECT_LT(naming.elapsed_ms, 300 + 1000);
}

TEST(HostNamer, HostsThatDnsLeavesUnnamedAreAskedThemselves)
{
    const std::vector<std::uint32_t> list = addresses(20, 6);
    const auto at = [&list](int i) { return address_text(list[static_cast<std::size_t>(i)]).toStdString(); };
    DnsServerOptions options;
    options.names = {{at(5), "named.lan"}}; // every other address: NXDOMAIN
    LoopbackDnsServer dns(DnsBehaviour{DnsMode::answer}, options);

    // One responder per host that answers, all on the ports the seam names; the others refuse.
    UdpResponder office(at(0), 0, [](const QByteArray& request) { return netbios_status_answer(request, "OFFICE-PC"); });
    UdpResponder printer(at(1), 0, [](const QByteArray& request) {
        return std::vector<QByteArray>{mdns_ptr_answer(request, id_of(request), "printer.local")};
    });
    const int mdns_port = printer.port();
    UdpResponder forged(at(3), mdns_port,
                        [](const QByteArray& request) {
                            return std::vector<QByteArray>{mdns_ptr_answer(request, id_of(request), "forged.local")};
                        },
                        "127.0.3.99");
    UdpResponder wrong_id_first(at(4), mdns_port, [](const QByteArray& request) {
        return std::vector<QByteArray>{mdns_ptr_answer(request, id_of(request) ^ 1, "wrong.local"),
                                       mdns_ptr_answer(request, id_of(request), "nas.local")};
    });
    UdpResponder not_asked(at(5), mdns_port, [](const QByteArray&) { return std::vector<QByteArray>{}; });
    const NamingSeams seams(dns, {static_cast<std::uint16_t>(office.port()), static_cast<std::uint16_t>(mdns_port)});

    const Naming naming = name_all(list);

    EXPECT_EQ(naming.order, indices(list.size()));
    EXPECT_EQ(naming.names, (std::vector<Name>{{QStringLiteral("OFFICE-PC"), NETBIOS_SOURCE},
                                               {QStringLiteral("printer.local"), MDNS_SOURCE},
                                               UNKNOWN, // refuses both
                                               UNKNOWN, // answers from another address
                                               {QStringLiteral("nas.local"), MDNS_SOURCE},
                                               {QStringLiteral("named.lan"), REVERSE_DNS_SOURCE}}));
    EXPECT_EQ(not_asked.request_count(), 0);
    EXPECT_EQ(forged.request_count(), HostNameQuery::TRIES);
}

TEST(HostNameQuery, WaitsAFewRoundTripsOfTheHostWithinBounds)
{
    const std::pair<std::optional<double>, int> cases[] = {
        {std::nullopt, HostNameQuery::MIN_RETRY_MS}, // found on the local link without a ping
        {0.2, HostNameQuery::MIN_RETRY_MS},
        {50.0, HostNameQuery::MIN_RETRY_MS + 200},
        {400.0, HostNameQuery::MAX_RETRY_MS},
        {-1.0, HostNameQuery::MIN_RETRY_MS},
    };
    for (const auto& [round_trip, wait] : cases)
        EXPECT_EQ(HostNameQuery::retry_ms_for(round_trip), wait) << round_trip.value_or(-99);
}

TEST(GetHostname, NamesOneAddressAsASweepDoes)
{
    LoopbackDnsServer dns(DnsBehaviour{DnsMode::answer}, DnsServerOptions{{{"127.0.3.7", "seven.lan"}}});
    const NamingSeams seams(dns, {0, 0});

    EXPECT_EQ(get_hostname(QStringLiteral("127.0.3.7")), std::pair(QStringLiteral("seven.lan"), REVERSE_DNS_SOURCE));
    EXPECT_EQ(get_hostname(QStringLiteral("127.0.3.8")), UNKNOWN);
    // The hosts file comes first: 127.0.0.1 is named without a query.
    const int queries = dns.query_count();
    const auto [name, source] = get_hostname(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NE(name, "Unknown");
    EXPECT_EQ(source, REVERSE_DNS_SOURCE);
    EXPECT_EQ(dns.query_count(), queries);
    for (const char* text : {"not an address", "127.0.3.0/24", ""})
        EXPECT_EQ(get_hostname(QString::fromUtf8(text)), UNKNOWN) << text;
}

} // namespace
} // namespace orvane
