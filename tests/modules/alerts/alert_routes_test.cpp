#include "app/modules/alerts/alert_routes.h"

#include "app/modules/alerts/alert_dispatch.h"
#include "app/modules/sentrova/monitor_store.h"
#include "app/modules/watch/watch.h"
#include "tests/modules/alerts/recording_dispatch.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::RecordingDispatch;

AlertMessage message_of(const QString& event, std::optional<qint64> monitor, std::optional<qint64> watch)
{
    AlertMessage message;
    message.event = event;
    message.monitor_id = monitor;
    message.watch_id = watch;
    return message;
}

TEST(AlertRoutesTest, AChannelGetsAnAlertOfAKindItTakesFromAnOwnerThatRoutesToIt)
{
    Channel downs_only;
    downs_only.id = 1;
    downs_only.events = {QStringLiteral("down"), QStringLiteral("device-left")};
    Channel everything;
    everything.id = 2;
    AlertRoutes routes;
    routes.chosen[{AlertOwnerKind::monitor, 7}] = {1};
    routes.chosen[{AlertOwnerKind::watch, 3}] = {2};

    struct Case {
        const char* what;
        const Channel& channel;
        AlertMessage message;
        bool gets;
    };
    const Case cases[] = {
        {"unrouted monitor, any channel", everything, message_of("up", 5, {}), true},
        {"unrouted monitor, kind not taken", downs_only, message_of("up", 5, {}), false},
        {"unrouted monitor, kind taken", downs_only, message_of("down", 5, {}), true},
        {"routed monitor, its channel", downs_only, message_of("down", 7, {}), true},
        {"routed monitor, its channel, kind not taken", downs_only, message_of("certificate", 7, {}), false},
        {"routed monitor, another channel", everything, message_of("down", 7, {}), false},
        // The same id as a routed monitor's is another owner.
        {"watch with a routed monitor's id", everything, message_of("new-device", {}, 7), true},
        {"routed watch, its channel", everything, message_of("device-left", {}, 3), true},
        {"routed watch, another channel", downs_only, message_of("device-left", {}, 3), false},
        {"alert of nobody, channel of every kind", everything, message_of("", {}, {}), true},
        {"alert of nobody without a kind, limited channel", downs_only, message_of("", {}, {}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channel_gets(c.channel, c.message, routes), c.gets) << c.what;
}

class AlertRouteStoreTest : public ::testing::Test {
protected:
    AlertRouteStoreTest()
    {
        Channel channel;
        channel.kind = ChannelKind::slack;
        for (const char* path : {"/a", "/b", "/c"}) {
            channel.url = QStringLiteral("http://127.0.0.1:9") + QLatin1String(path);
            channel_ids.push_back(channels.add(channel, {}).id);
        }
        Monitor monitor;
        monitor.name = QStringLiteral("gateway");
        monitor.target = QStringLiteral("127.0.0.1");
        monitor_id = monitors.add_monitor(monitor);
        watch_id = get_db([](Session& session) {
            auto watch = std::make_shared<Watch>(std::get<Watch>(make_watch(QStringLiteral("10.9.8.0/29"), 300, {})));
            session.add(watch);
            session.commit();
            return *watch->id;
        });
    }

    test::TempInventory inventory;
    std::unique_ptr<SecretStore> secrets = system_secret_store();
    ChannelStore channels{engine(), *secrets};
    MonitorStore monitors{engine()};
    std::vector<qint64> channel_ids;
    qint64 monitor_id = 0;
    qint64 watch_id = 0;
};

TEST_F(AlertRouteStoreTest, RoutesAreReplacedWholeAndBadIdsChangeNothing)
{
    const AlertOwner monitor{AlertOwnerKind::monitor, monitor_id};
    EXPECT_TRUE(routes_of(engine(), monitor).empty());
    set_routes(engine(), monitor, {channel_ids[2], channel_ids[0], channel_ids[2]});
    EXPECT_EQ(routes_of(engine(), monitor), (std::vector<qint64>{channel_ids[0], channel_ids[2]}));
    set_routes(engine(), monitor, {channel_ids[1]});
    EXPECT_EQ(routes_of(engine(), monitor), std::vector<qint64>{channel_ids[1]});

    struct Case {
        AlertOwner owner;
        std::vector<qint64> channels;
        std::string error;
    };
    const Case bad[] = {
        {{AlertOwnerKind::monitor, monitor_id}, {channel_ids[0], 99}, "No channel has the id 99."},
        {{AlertOwnerKind::monitor, 42}, {channel_ids[0]}, "No monitor has the id 42."},
        {{AlertOwnerKind::watch, 42}, {}, "No watch has the id 42."},
    };
    for (const Case& c : bad) {
        try {
            set_routes(engine(), c.owner, c.channels);
            ADD_FAILURE() << c.error;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
    EXPECT_THROW(routes_of(engine(), {AlertOwnerKind::watch, 42}), std::invalid_argument);
    EXPECT_EQ(routes_of(engine(), monitor), std::vector<qint64>{channel_ids[1]});

    set_routes(engine(), monitor, {});
    EXPECT_TRUE(read_routes(engine()).chosen.empty());
}

TEST_F(AlertRouteStoreTest, RemovingAChannelMonitorOrWatchRemovesItsRoutes)
{
    const AlertOwner monitor{AlertOwnerKind::monitor, monitor_id};
    const AlertOwner watch{AlertOwnerKind::watch, watch_id};
    set_routes(engine(), monitor, {channel_ids[0], channel_ids[1]});
    set_routes(engine(), watch, {channel_ids[0], channel_ids[2]});

    ASSERT_TRUE(channels.remove(channel_ids[0]));
    EXPECT_EQ(routes_of(engine(), monitor), std::vector<qint64>{channel_ids[1]});
    EXPECT_EQ(routes_of(engine(), watch), std::vector<qint64>{channel_ids[2]});

    // A monitor made after the removal may get the removed one's id: it must not inherit its routes.
    ASSERT_TRUE(monitors.remove_monitor(monitor_id));
    get_db([](Session& session) {
        session.remove(session.query<Watch>().at(0)); // the fixture's only watch
        session.commit();
    });
    EXPECT_TRUE(read_routes(engine()).chosen.empty());
}

TEST_F(AlertRouteStoreTest, TheDispatchSendsEachOwnersAlertsToItsChosenChannelsOnly)
{
    RecordingDispatch recording;
    AlertDispatch& dispatch = recording.dispatch;
    set_routes(engine(), {AlertOwnerKind::monitor, monitor_id}, {channel_ids[0]});
    set_routes(engine(), {AlertOwnerKind::watch, watch_id}, {channel_ids[1], channel_ids[2]});
    dispatch.reload();

    MonitorAlert down;
    down.title = QStringLiteral("gateway is down");
    down.event = QStringLiteral("down");
    Monitor monitor;
    monitor.id = monitor_id;
    dispatch.alert(alert_message(down, 0, &monitor));
    ASSERT_TRUE(dispatch.queue().wait_idle(10s));
    EXPECT_EQ(recording.urls(), std::vector<QString>{QStringLiteral("http://127.0.0.1:9/a")});

    DeviceEvent left;
    left.kind = QStringLiteral("device-left");
    left.watch_id = watch_id;
    dispatch.alert(watch_alert_message({QStringLiteral("Device offline"), QStringLiteral("nas left"), true}, left, 0));
    ASSERT_TRUE(dispatch.queue().wait_idle(10s));
    std::vector<QString> urls = recording.urls();
    ASSERT_EQ(urls.size(), 3u);
    std::sort(urls.begin() + 1, urls.end());
    EXPECT_EQ(urls[1], "http://127.0.0.1:9/b");
    EXPECT_EQ(urls[2], "http://127.0.0.1:9/c");
}

} // namespace
} // namespace orvane
