// The sweep's echo requests through one ICMP socket, against loopback addresses (every 127/8 address answers) and
// against a private network namespace whose kernel ignores echo requests.

#include "app/modules/echolark/icmp_sweep.h"

#include "app/modules/echolark/network.h"
#include "app/modules/echolark/single_ping.h"
#include "tests/support/private_network.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

namespace orvane {
namespace {

struct Outcome {
    std::vector<PingTask::State> states;
    std::vector<double> response_times;
    int done = 0;
    int answered = 0;
    std::tuple<int, int, int> last_progress{-1, -1, -1};
};

// Sweeps `cidr` through an ICMP socket; nothing when this process may open none.
std::optional<Outcome> sweep(const char* cidr, bool running = true)
{
    std::optional<IcmpEchoSocket> socket = IcmpEchoSocket::open();
    if (!socket)
        return std::nullopt;
    const std::atomic<bool> flag{running};
    IcmpSweep icmp(parse_network(QString::fromLatin1(cidr)).network, flag, std::move(*socket));
    Outcome outcome;
    icmp.set_progress([&](int done, int total, int answered) { outcome.last_progress = {done, total, answered}; });
    icmp.run();
    for (const PingTask& task : icmp.tasks()) {
        outcome.states.push_back(task.state);
        outcome.response_times.push_back(task.response_time);
    }
    outcome.done = icmp.done_count();
    outcome.answered = icmp.answered_count();
    return outcome;
}

#define SWEEP_OR_SKIP(outcome, ...)                                                                                \
    const std::optional<Outcome> outcome = sweep(__VA_ARGS__);                                                     \
    if (!outcome)                                                                                                  \
    GTEST_SKIP() << "this process may open no ICMP socket (no ping group, no CAP_NET_RAW)"

TEST(IcmpSweep, EveryAnsweringAddressIsLiveWithItsRoundTrip)
{
    // A /24 is more than one socket's first burst would hold if replies were lost to a full receive buffer.
    SWEEP_OR_SKIP(outcome, "127.0.0.0/24");
    EXPECT_EQ(outcome->done, 254);
    EXPECT_EQ(outcome->answered, 254);
    EXPECT_EQ(outcome->last_progress, std::make_tuple(254, 254, 254));
    for (std::size_t i = 0; i < outcome->states.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcome->states[i], PingTask::State::live);
        EXPECT_GE(outcome->response_times[i], 0.0);
        EXPECT_LT(outcome->response_times[i], IcmpSweep::REPLY_WAIT_MS);
    }
}

TEST(IcmpSweep, AStoppedSweepSendsNothingAndCountsNothing)
{
    SWEEP_OR_SKIP(outcome, "127.0.0.0/28", false);
    EXPECT_EQ(outcome->done, 0);
    EXPECT_EQ(outcome->last_progress, std::make_tuple(-1, -1, -1));
    for (const PingTask::State state : outcome->states)
        EXPECT_EQ(state, PingTask::State::cancelled);
}

TEST(IcmpSweep, SilentAddressesEndWithoutAResultAfterTheReplyWait)
{
    std::optional<Outcome> outcome;
    const std::optional<std::string> why = test::run_in_private_network({}, [&] {
        // Per network namespace: only this namespace's kernel stops answering.
        std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1\n";
        outcome = sweep("127.0.0.0/30");
    });
    if (why)
        GTEST_SKIP() << *why;
    if (!outcome)
        GTEST_SKIP() << "this process may open no ICMP socket";
    EXPECT_EQ(outcome->done, 2);
    EXPECT_EQ(outcome->answered, 0);
    EXPECT_EQ(outcome->states, (std::vector<PingTask::State>(2, PingTask::State::no_result)));
}

TEST(IcmpSweep, AnUnprivilegedPingSocketIsPreferredWhereTheSystemAllowsIt)
{
    std::optional<bool> raw;
    std::optional<Outcome> outcome;
    const std::optional<std::string> why = test::run_in_private_network({}, [&] {
        // Per network namespace: every group may open a ping socket here, as desktop systems allow by default.
        std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 2147483647\n";
        if (const std::optional<IcmpEchoSocket> socket = IcmpEchoSocket::open())
            raw = socket->is_raw();
        outcome = sweep("127.0.0.0/29");
    });
    if (why)
        GTEST_SKIP() << *why;
    ASSERT_EQ(raw, false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->answered, 6);
}

// A monitor's single ping of an address goes through a socket too; its failures read as the command's did.
TEST(IcmpPingOnce, ALiveAddressRepliesASilentOneEndsAtTheWaitOrTheDeadline)
{
    if (!IcmpEchoSocket::open())
        GTEST_SKIP() << "this process may open no ICMP socket";
    const std::atomic<bool> running{true};
    const PingResult live = ping_once(QStringLiteral("127.0.0.1"), running);
    EXPECT_TRUE(live.live) << live.failure.toStdString();
    EXPECT_LT(live.response_time, IcmpSweep::REPLY_WAIT_MS);

    std::vector<PingResult> silent;
    const std::optional<std::string> why = test::run_in_private_network({}, [&] {
        std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1\n";
        silent.push_back(ping_once(QStringLiteral("127.0.0.1"), running));
        silent.push_back(ping_once(QStringLiteral("127.0.0.1"), running, current_os_type(), 200));
        const std::atomic<bool> stopped{false};
        silent.push_back(ping_once(QStringLiteral("127.0.0.1"), stopped));
    });
    if (why)
        GTEST_SKIP() << *why;
    ASSERT_EQ(silent.size(), 3U);
    const std::vector<QString> failures{silent[0].failure, silent[1].failure, silent[2].failure};
    EXPECT_EQ(failures, (std::vector<QString>{QStringLiteral("No reply"), QStringLiteral("No reply within 200 ms"),
                                              QStringLiteral("Check stopped")}));
    for (const PingResult& result : silent)
        EXPECT_FALSE(result.live);
}

} // namespace
} // namespace orvane
