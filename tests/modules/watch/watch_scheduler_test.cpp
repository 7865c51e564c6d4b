#include "app/modules/watch/watch_scheduler.h"

#include "app/modules/holdmere/models.h"
#include "tests/support/inventory_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// Sweeps and scans that end when the test says so.
class HandSweeper final : public WatchSweeper {
public:
    struct Sweep {
        QString network;
        std::function<void(std::vector<HostRecord>)> done;
    };
    struct Scan {
        QString ip;
        std::vector<int> ports;
        std::function<void(std::vector<PortScanRecord>)> done;
    };

    void sweep(const QString& network, std::function<void(std::vector<HostRecord>)> done) override
    {
        sweeps.push_back({network, std::move(done)});
    }
    void scan_ports(const QString& ip, const std::vector<int>& ports,
        std::function<void(std::vector<PortScanRecord>)> done) override
    {
        scans.push_back({ip, ports, std::move(done)});
    }
    void stop_all() override { ++stops; }

    std::vector<QString> networks() const
    {
        std::vector<QString> result;
        for (const Sweep& s : sweeps)
            result.push_back(s.network);
        return result;
    }

    std::vector<Sweep> sweeps;
    std::vector<Scan> scans;
    int stops = 0;
};

HostRecord live(const QString& ip, const QString& mac)
{
    HostRecord record;
    record.ip = ip;
    record.mac = mac;
    return record;
}

qint64 store_watch(const QString& network, const QString& preset = {})
{
    auto watch = std::make_shared<Watch>(std::get<Watch>(make_watch(network, 300, preset)));
    Session session = SessionLocal();
    session.add(watch);
    session.commit();
    return *watch->id;
}

struct SchedulerFixture {
    test::TempInventory inventory;
    std::shared_ptr<HandSweeper> sweeper = std::make_shared<HandSweeper>();
    qint64 now_ms = 1'800'000'000'000;
    WatchScheduler scheduler{sweeper, [this] { return now_ms; }, engine()};
};

TEST(WatchScheduler, NestedWatchesRideOnOneSweepAndTheRestWaitTheirTurn)
{
    SchedulerFixture f;
    store_watch("10.77.0.0/24");
    const qint64 narrow = store_watch("10.77.0.0/25");
    store_watch("10.88.0.0/24");
    store_watch("10.99.0.0/24");
    QSignalSpy changes(&f.scheduler, &WatchScheduler::change_recorded);
    f.scheduler.start();
    // Two sweeps at most; the /25 is within the first.
    EXPECT_EQ(f.sweeper->networks(), (std::vector<QString>{"10.77.0.0/24", "10.88.0.0/24"}));

    f.now_ms += 2000;
    f.scheduler.tick(); // still running: neither network is swept twice, nothing more starts
    EXPECT_EQ(f.sweeper->sweeps.size(), 2u);

    f.sweeper->sweeps[0].done({live("10.77.0.2", "02:00:00:00:00:0a")});
    ASSERT_EQ(changes.size(), 1);
    const auto event = changes[0][0].value<DeviceEvent>();
    EXPECT_EQ(event.kind, "new-device");
    EXPECT_EQ(event.watch_id, narrow); // the narrowest watch that holds the address
    // Its slot freed, the waiting network goes next.
    EXPECT_EQ(f.sweeper->networks().back(), "10.99.0.0/24");

    // Networks that answer nothing are recorded as such, once each.
    f.sweeper->sweeps[1].done({});
    f.sweeper->sweeps[2].done({});
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[2][0].value<DeviceEvent>().kind, "network-unreachable");

    // Due again an interval after the round began, not before.
    f.now_ms += 297'000;
    f.scheduler.tick();
    EXPECT_EQ(f.sweeper->sweeps.size(), 3u);
    f.now_ms += 1000;
    f.scheduler.tick();
    EXPECT_EQ(f.sweeper->networks(), (std::vector<QString>{"10.77.0.0/24", "10.88.0.0/24", "10.99.0.0/24",
                                          "10.77.0.0/24", "10.88.0.0/24"}));
}

TEST(WatchScheduler, NewDevicesAreScannedWithTheWatchsPresetAndTheirPortsSaved)
{
    SchedulerFixture f;
    store_watch("10.77.0.0/24", "Web Ports");
    f.scheduler.start();
    ASSERT_EQ(f.sweeper->sweeps.size(), 1u);
    f.sweeper->sweeps[0].done({live("10.77.0.2", "02:00:00:00:00:0a")});
    ASSERT_EQ(f.sweeper->scans.size(), 1u);
    EXPECT_EQ(f.sweeper->scans[0].ip, "10.77.0.2");
    EXPECT_EQ(f.sweeper->scans[0].ports.size(), 10u);
    EXPECT_EQ(f.scheduler.running_networks(), std::vector<QString>{"10.77.0.0/24"}); // until the scan ends

    PortScanRecord open;
    open.ip = "10.77.0.2";
    open.port = 8080;
    f.sweeper->scans[0].done({open});
    EXPECT_EQ(f.inventory.select("SELECT ip_address, port FROM open_ports"), std::vector<std::string>{"10.77.0.2|8080"});
    EXPECT_TRUE(f.scheduler.running_networks().empty());

    // A known device is not scanned again.
    f.now_ms += 300'000;
    f.scheduler.tick();
    f.sweeper->sweeps[1].done({live("10.77.0.2", "02:00:00:00:00:0a")});
    EXPECT_EQ(f.sweeper->scans.size(), 1u);
}

TEST(WatchScheduler, AStoppedSchedulerDropsWhatItsSweepsFindAndFollowsRemovedWatches)
{
    SchedulerFixture f;
    const qint64 id = store_watch("10.77.0.0/24");
    f.scheduler.start();
    ASSERT_EQ(f.sweeper->sweeps.size(), 1u);
    f.scheduler.stop();
    EXPECT_EQ(f.sweeper->stops, 1);
    f.sweeper->sweeps[0].done({live("10.77.0.2", "02:00:00:00:00:0a")});
    EXPECT_EQ(f.inventory.select("SELECT COUNT(*) FROM devices"), std::vector<std::string>{"0"});

    f.inventory.exec("DELETE FROM watches WHERE id = " + std::to_string(id));
    f.scheduler.start();
    EXPECT_EQ(f.sweeper->sweeps.size(), 1u);
}

} // namespace
} // namespace orvane
