// Real checks in a network namespace of the test's own, on a real clock: one run of about 12 s.

#include "app/modules/sentrova/monitor_scheduler.h"

#include "tests/support/drip_peer.h"
#include "tests/support/private_network.h"
#include "tests/support/tcp_listeners.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace orvane {
namespace {

constexpr int SILENT_PORT = 9;
constexpr int RUN_MS = 11'500;

struct Seen {
    Heartbeat beat;
    qint64 arrived_ms;
};

TEST(MonitorSchedulerNetwork, SilentAndDrippingTargetsCostOnlyTheirOwnMonitorsTime)
{
    std::map<qint64, Monitor> monitors;
    std::vector<Seen> seen;
    qint64 started = 0;
    int behind = -1;
    const auto failure = test::run_in_private_network({SILENT_PORT}, [&] {
        QEventLoop loop; // first: it gives this thread the event dispatcher that the timers need
        test::TcpListener listener(test::TcpListener::Mode::accept_and_close);
        test::DripPeer drip("HTTP/1.1 200 OK\r\n", 'x', std::chrono::milliseconds(500));
        // Of sixty monitors at 10 s, eighteen (30 %) never get an answer and six (10 %) talk very slowly.
        for (qint64 id = 1; id <= 60; ++id) {
            Monitor monitor;
            monitor.id = id;
            monitor.kind = id <= 54 ? MonitorKind::port : MonitorKind::web;
            monitor.target = id <= 54 ? QStringLiteral("127.0.0.1")
                                      : QStringLiteral("http://127.0.0.1:%1/").arg(drip.port());
            monitor.port = id <= 36 ? listener.port() : id <= 54 ? SILENT_PORT : 0;
            monitor.interval_s = 10;
            monitor.retries = 0;
            monitors.emplace(id, monitor);
        }
        MonitorScheduler scheduler(std::make_shared<NetworkChecker>(), std::make_shared<SystemMonitorClock>());
        QObject::connect(&scheduler, &MonitorScheduler::heartbeat_recorded, [&](const Heartbeat& beat) {
            seen.push_back({beat, QDateTime::currentMSecsSinceEpoch()});
        });
        for (const auto& [id, monitor] : monitors)
            scheduler.upsert_monitor(monitor);
        started = QDateTime::currentMSecsSinceEpoch();
        scheduler.start();
        QTimer::singleShot(RUN_MS, &loop, &QEventLoop::quit);
        loop.exec();
        behind = scheduler.behind_s();
        scheduler.stop();
    });
    if (failure)
        GTEST_SKIP() << "needs a network namespace of its own (root, iproute2, nftables): " << *failure;

    EXPECT_EQ(behind, 0);
    std::map<qint64, int> checks;
    for (const Seen& one : seen) {
        const Monitor& monitor = monitors.at(one.beat.monitor_id);
        const qint64 slot = MonitorScheduler::next_slot(monitor, one.beat.checked_at_ms - 9'999);
        const qint64 late = one.beat.checked_at_ms - slot;
        ++checks[monitor.id];
        SCOPED_TRACE(one.beat.message.toStdString());
        if (monitor.kind == MonitorKind::web) {
            EXPECT_EQ(one.beat.state, HeartbeatState::down);
        } else if (monitor.port == SILENT_PORT) {
            EXPECT_EQ(one.beat.state, HeartbeatState::down);
            EXPECT_EQ(one.beat.message, QStringLiteral("Port 9 closed or not answering"));
            // Down once its own connect limit has run out, not sooner (a refusal) and not much later.
            EXPECT_GE(one.arrived_ms - slot, 950) << monitor.id;
            EXPECT_LT(one.arrived_ms - slot, 1'000 + 500) << monitor.id;
        } else {
            EXPECT_EQ(one.beat.state, HeartbeatState::up);
            EXPECT_LT(late, 1'000) << monitor.id;
        }
    }
    // Every slot of a port monitor within the run, but the last second's, got its check.
    for (const auto& [id, monitor] : monitors) {
        if (monitor.kind != MonitorKind::port)
            continue;
        int slots = 0;
        for (qint64 slot = MonitorScheduler::next_slot(monitor, started + 1); slot < started + RUN_MS - 1'500;
             slot += 10'000)
            ++slots;
        EXPECT_GE(checks[id], slots) << id;
    }
}

} // namespace
} // namespace orvane
