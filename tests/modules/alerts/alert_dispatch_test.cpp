#include "app/modules/alerts/alert_dispatch.h"

#include "tests/modules/alerts/recording_dispatch.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>


namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(AlertDispatchTest, EachAlertGoesToTheChannelsThatTakeItsKindAndEndsInTheLog)
{
    test::TempInventory inventory;
    test::RecordingDispatch recording;
    AlertDispatch& dispatch = recording.dispatch;

    auto secrets = system_secret_store();
    ChannelStore store(engine(), *secrets);
    Channel downs;
    downs.kind = ChannelKind::ntfy;
    downs.url = QStringLiteral("http://127.0.0.1:9/downs");
    downs.options[QStringLiteral("topic")] = QStringLiteral("lab");
    downs.events = {QStringLiteral("down")};
    store.add(downs, {});
    Channel everything;
    everything.kind = ChannelKind::slack;
    everything.url = QStringLiteral("http://127.0.0.1:9/everything");
    const qint64 everything_id = store.add(everything, {}).id;
    dispatch.reload();
    EXPECT_EQ(dispatch.channel_count(), 2u);

    MonitorAlert certificate;
    certificate.title = QStringLiteral("portal: certificate expiring");
    certificate.event = QStringLiteral("certificate");
    dispatch.alert(alert_message(certificate, 0));
    ASSERT_TRUE(dispatch.queue().wait_idle(10s));
    EXPECT_EQ(recording.urls(), std::vector<QString>{QStringLiteral("http://127.0.0.1:9/everything")});

    store.remove(everything_id);
    dispatch.reload();
    MonitorAlert down;
    down.title = QStringLiteral("nas is down");
    down.event = QStringLiteral("down");
    dispatch.alert(alert_message(down, 0));
    ASSERT_TRUE(dispatch.queue().wait_idle(10s));
    ASSERT_EQ(recording.urls().size(), 2u);
    EXPECT_EQ(recording.urls()[1], "http://127.0.0.1:9/downs/");

    const auto log = DeliveryLog(engine()).recent(10);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].title, "nas is down");
    EXPECT_EQ(log[0].outcome, "ntfy: delivered");
    EXPECT_EQ(log[1].outcome, "Slack: delivered");
}

} // namespace
} // namespace orvane
