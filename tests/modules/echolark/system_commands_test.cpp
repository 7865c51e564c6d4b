#include "app/modules/echolark/system_commands.h"

#include "tests/support/fake_commands.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <optional>
#include <stdexcept>

namespace orvane {
namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

TEST(Commands, PingAndArpArguments)
{
    const SystemCommand windows_ping = ping_command(QStringLiteral("windows"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(windows_ping.program, "ping");
    EXPECT_EQ(windows_ping.arguments, QStringList({"-n", "1", "-w", "1000", "10.0.0.1"}));
    const SystemCommand linux_ping = ping_command(QStringLiteral("linux"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(linux_ping.arguments, QStringList({"-c", "1", "-W", "1", "10.0.0.1"}));
    EXPECT_EQ(arp_command(QStringLiteral("windows")).arguments, QStringList{"-a"});
    EXPECT_EQ(arp_command(QStringLiteral("darwin")).arguments, QStringList{"-an"});
    EXPECT_NE(current_os_type(), QString());
}

TEST(ParseArpOutput, PairsAddressesWithTheMacOnTheirLine)
{
    const QString windows = QStringLiteral("\r\nInterface: 192.168.1.10 --- 0x4\r\n"
                                           "  Internet Address      Physical Address      Type\r\n"
                                           "  192.168.1.1           aa-bb-cc-dd-ee-ff     dynamic\r\n"
                                           "  192.168.1.255         ff-ff-ff-ff-ff-ff     static\r\n");
    EXPECT_EQ(parse_arp_output(windows),
              (Pairs{{"192.168.1.1", "aa-bb-cc-dd-ee-ff"}, {"192.168.1.255", "ff-ff-ff-ff-ff-ff"}}));

    const QString linux_lines = QStringLiteral("? (192.168.1.1) at b8:27:eb:12:34:56 [ether] on eth0\n"
                                               "? (192.168.1.9) at <incomplete> on eth0\n"
                                               "? (10.0.0.2) at 0:1b:21:a:b:c [ether] on eth1\n"
                                               "? (10.0.0.3) at 00:1B:21-0a:0b:0c [ether] on eth1\n"
                                               "? (10.0.0.3) at 00:1b:21:0a:0b:0d [ether] on eth1\n"
                                               "? (999.1.2.3) at 52:54:00:00:00:01 [ether] on eth1\n");
    EXPECT_EQ(parse_arp_output(linux_lines), (Pairs{{"192.168.1.1", "b8:27:eb:12:34:56"},
                                                    {"10.0.0.3", "00:1B:21-0a:0b:0c"},
                                                    {"10.0.0.3", "00:1b:21:0a:0b:0d"},
                                                    {"999.1.2.3", "52:54:00:00:00:01"}}));

    // A match never crosses a line break, and the search goes on right after each MAC.
    EXPECT_EQ(parse_arp_output(QStringLiteral("10.0.0.1 here\naa:bb:cc:dd:ee:ff\n")), Pairs{});
    EXPECT_EQ(parse_arp_output(QStringLiteral("10.0.0.1 aa:bb:cc:dd:ee:ff 10.0.0.2 11:22:33:44:55:66")),
              (Pairs{{"10.0.0.1", "aa:bb:cc:dd:ee:ff"}, {"10.0.0.2", "11:22:33:44:55:66"}}));
}

TEST(ReportedRoundTrip, ReadsTheTimeOfTheReplyLine)
{
    struct Case {
        const char* output;
        std::optional<double> ms;
    };
    const Case cases[] = {
        {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.051 ms\n", 0.05},
        {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=12.357 ms\n", 12.36},
        {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=1024 ms\n", 1024.0},
        {"Reply from 10.0.0.1: bytes=32 time=12ms TTL=57\r\n", 12.0},
        {"Reply from 10.0.0.1: bytes=32 time<1ms TTL=128\r\n", 1.0},
        {"64 BYTES FROM 10.0.0.1: TTL=64 TIME=3.5 MS\n", 3.5},
        // The summary's own time is the whole run's, and the statistics are not one reply.
        {"1 packets transmitted, 1 received, 0% packet loss, time 0ms\n", std::nullopt},
        {"rtt min/avg/max/mdev = 0.215/0.215/0.215/0.000 ms\n", std::nullopt},
        {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=64\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reported_round_trip_ms(QString::fromUtf8(c.output)), c.ms) << c.output;
        EXPECT_EQ(ping_response_time(QString::fromUtf8(c.output), 20.004), c.ms.value_or(20.0)) << c.output;
    }
}

TEST(ParseUnresolvedArpEntries, ListsTheEntriesThatWaitForAMac)
{
    const QString listing = QStringLiteral("? (192.168.1.1) at b8:27:eb:12:34:56 [ether] on eth0\n"
                                           "? (192.168.1.9) at <incomplete> on eth0\n"
                                           "? (192.168.1.7) at (incomplete) on en0 ifscope [ethernet]\n"
                                           "incomplete, but no address here\n") +
                            QString(2000, QLatin1Char('x')) + QStringLiteral(" 10.9.9.9 incomplete\n") +
                            QStringLiteral("  10.0.0.3  at <INCOMPLETE>");
    EXPECT_EQ(parse_unresolved_arp_entries(listing),
              (std::vector<QString>{"192.168.1.9", "192.168.1.7", "10.0.0.3"}));
    EXPECT_TRUE(parse_unresolved_arp_entries(QString()).empty());
}

TEST(RunArpCommand, ReturnsOutputOrFails)
{
    test::FakeCommands fake;
    fake.set_arp(QStringLiteral("? (127.0.0.1) at aa:bb:cc:dd:ee:ff [ether] on lo\n"));
    const CommandOutput listed = run_arp_command(QStringLiteral("linux"), 5000);
    EXPECT_EQ(listed.text, "? (127.0.0.1) at aa:bb:cc:dd:ee:ff [ether] on lo\n");
    EXPECT_EQ(listed.dropped_bytes, 0);

    fake.set_arp(QString(), 3);
    EXPECT_THROW(run_arp_command(QStringLiteral("linux"), 5000), std::runtime_error);

    // A hung arp is killed at the time limit.
    fake.set_arp(QString(), 0, 5);
    QElapsedTimer clock;
    clock.start();
    try {
        run_arp_command(QStringLiteral("linux"), 300);
        ADD_FAILURE() << "no time-out";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "arp -an did not finish within 0.3 s and was stopped");
    }
    EXPECT_LT(clock.elapsed(), 5000);
}

// What is beyond the limit is read to the end (the child never blocks on a full pipe) and dropped, with the line
// it cuts short; the whole lines within the limit are kept.
TEST(RunArpCommand, KeepsTheWholeLinesWithinItsLimit)
{
    test::FakeCommands fake;
    constexpr qsizetype limit = 64 * 1024;
    constexpr qint64 filler_bytes = 4 * 1024 * 1024;
    const QString first = QStringLiteral("? (127.0.0.1) at aa:bb:cc:dd:ee:01 [ether] on lo\n");
    const QString last = QStringLiteral("? (127.0.0.2) at aa:bb:cc:dd:ee:02 [ether] on lo\n");
    fake.set_script(QStringLiteral("arp"), QStringLiteral("printf '? (127.0.0.1) at aa:bb:cc:dd:ee:01 [ether] on lo\\n'\n"
                                                          "yes 'incomplete entry' | head -c %1\n"
                                                          "printf '? (127.0.0.2) at aa:bb:cc:dd:ee:02 [ether] on lo\\n'\n")
                                               .arg(filler_bytes));
    const CommandOutput output = run_arp_command(QStringLiteral("linux"), 10000, limit);
    EXPECT_TRUE(output.text.startsWith(first));
    EXPECT_TRUE(output.text.endsWith(QStringLiteral("incomplete entry\n")));
    EXPECT_LE(output.text.size(), limit);
    EXPECT_GT(output.text.size(), limit - 64);
    EXPECT_EQ(output.dropped_bytes, first.size() + filler_bytes + last.size() - limit);
    EXPECT_EQ(parse_arp_output(output.text), (Pairs{{"127.0.0.1", "aa:bb:cc:dd:ee:01"}}));

    // Exactly at the limit nothing is dropped, the last line included.
    fake.set_arp(first);
    const CommandOutput exact = run_arp_command(QStringLiteral("linux"), 10000, first.size());
    EXPECT_EQ(exact.text, first);
    EXPECT_EQ(exact.dropped_bytes, 0);
}

TEST(RunArpCommand, ChildThatClosesItsOutputEarlyIsWaitedFor)
{
    test::FakeCommands fake;
    fake.set_script(QStringLiteral("arp"), QStringLiteral("echo 'one line'\nexec >&-\nsleep 0.3\nexit 0\n"));
    EXPECT_EQ(run_arp_command(QStringLiteral("linux"), 10000).text, "one line\n");
    fake.set_script(QStringLiteral("arp"), QStringLiteral("exec >&-\nsleep 0.3\nexit 4\n"));
    EXPECT_THROW(run_arp_command(QStringLiteral("linux"), 10000), std::runtime_error);
}

} // namespace
} // namespace orvane
