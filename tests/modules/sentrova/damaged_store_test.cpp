#include "app/modules/sentrova/monitor_store.h"

#include "tests/support/inventory_fixture.h"
#include "tests/support/monitor_seed.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvane {
namespace {

constexpr qint64 NOW_MS = 1'800'000'000'000;

Monitor port_monitor(int port)
{
    Monitor monitor;
    monitor.kind = MonitorKind::port;
    monitor.name = QStringLiteral("service %1").arg(port);
    monitor.target = QStringLiteral("127.0.0.1");
    monitor.port = port;
    return monitor;
}

Heartbeat beat(qint64 monitor_id, qint64 checked_at_ms)
{
    Heartbeat heartbeat;
    heartbeat.monitor_id = monitor_id;
    heartbeat.checked_at_ms = checked_at_ms;
    heartbeat.state = HeartbeatState::up;
    heartbeat.latency_ms = 0.4;
    heartbeat.message = QStringLiteral("Port open in 0.40 ms");
    return heartbeat;
}

// Two monitors with a few days of history: enough heartbeats for many leaf pages.
class DamagedMonitorStore : public ::testing::Test {
protected:
    DamagedMonitorStore()
    {
        MonitorStore store;
        first_ = store.add_monitor(port_monitor(22));
        second_ = store.add_monitor(port_monitor(80));
        std::vector<Heartbeat> history;
        for (qint64 at = NOW_MS - 3LL * 24 * 3600 * 1000; at < NOW_MS; at += 20'000) {
            history.push_back(beat(first_, at));
            history.push_back(beat(second_, at + 1));
        }
        test::seed_heartbeats(history);
        store.add_heartbeat(beat(first_, NOW_MS)); // and the hourly counts
    }

    // Every write the store offers.
    std::vector<std::pair<const char*, std::function<void(MonitorStore&)>>> writes() const
    {
        return {
            {"add_monitor", [](MonitorStore& s) { s.add_monitor(port_monitor(443)); }},
            {"update_monitor",
             [this](MonitorStore& s) {
                 Monitor changed = port_monitor(2222);
                 changed.id = first_;
                 s.update_monitor(changed);
             }},
            {"set_paused", [this](MonitorStore& s) { s.set_paused(first_, true); }},
            {"remove_monitor", [this](MonitorStore& s) { s.remove_monitor(second_); }},
            {"add_heartbeat", [this](MonitorStore& s) { s.add_heartbeat(beat(first_, NOW_MS + 20'000)); }},
            {"prune_heartbeats", [](MonitorStore& s) { s.prune_heartbeats(NOW_MS + 100LL * 24 * 3600 * 1000); }},
            {"set_retention", [](MonitorStore& s) { s.set_retention({30, 100}); }},
            {"pack_heartbeats", [](MonitorStore& s) { s.pack_heartbeats(NOW_MS, 10); }},
        };
    }

    void expect_every_write_refused(const std::filesystem::path& file) const
    {
        const auto bytes = test::file_bytes(file);
        const std::string message = test::damaged_inventory_text(file);
        MonitorStore store(Engine{file});
        for (const auto& [name, write] : writes()) {
            SCOPED_TRACE(name);
            try {
                write(store);
                ADD_FAILURE() << "written";
            } catch (const std::exception& e) {
                EXPECT_EQ(e.what(), message);
            }
        }
        EXPECT_EQ(test::file_bytes(file), bytes);
    }

    test::TempInventory inventory_;
    qint64 first_ = 0;
    qint64 second_ = 0;
};

TEST_F(DamagedMonitorStore, DamageFoundAtOpenRefusesEveryWriteWithTheSessionsMessage)
{
    // The devices' table is damaged: the monitors and their history still read.
    const auto copy = inventory_.damaged_copy(test::Damage::page_overwritten, "devices");
    {
        MonitorStore store(Engine{copy});
        EXPECT_EQ(store.monitors().size(), 2U);
        EXPECT_EQ(store.statuses(NOW_MS).size(), 2U);
    }
    expect_every_write_refused(copy);
}

TEST_F(DamagedMonitorStore, TheEndsOfTheHistoryAreCheckedAtOpenAndTheRestWhenAReadMeetsIt)
{
    for (const test::Damage damage : {test::Damage::first_leaf, test::Damage::last_leaf}) {
        const auto copy = inventory_.damaged_copy(damage, "heartbeats");
        EXPECT_EQ(database_damage(copy), QString::fromStdString(test::damaged_inventory_text(copy)));
        expect_every_write_refused(copy);
    }

    const auto copy = inventory_.damaged_copy(test::Damage::middle_leaf, "heartbeats");
    EXPECT_EQ(database_damage(copy), std::nullopt) << "the open check reads no more than the history's ends";
    {
        MonitorStore store(Engine{copy});
        EXPECT_THROW(store.heartbeats_since(first_, 0), std::exception);
    }
    EXPECT_EQ(database_damage(copy), QString::fromStdString(test::damaged_inventory_text(copy)));
    expect_every_write_refused(copy);
}

} // namespace
} // namespace orvane
