#include "app/gui/sentrova/channel_notifier.h"

#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/secret_store.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/recording_notifier.h"

#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

namespace orvane {
namespace {

TEST(ChannelNotifierTest, AMonitorsAlertReachesTheDesktopAndTheChannelsThatTakeItsKind)
{
    test::TempInventory inventory;
    std::mutex mutex;
    std::vector<std::string> bodies;
    test::LoopbackServer server([&](const test::TestHttpRequest& request) {
        std::lock_guard lock(mutex);
        bodies.push_back(request.body);
        return test::http_response(request, 200, "OK");
    });
    auto secrets = system_secret_store();
    ChannelStore store(engine(), *secrets);
    Channel ups;
    ups.kind = ChannelKind::ntfy;
    ups.url = server.url("");
    ups.options[QStringLiteral("topic")] = QStringLiteral("ups");
    ups.events = {QStringLiteral("up")};
    store.add(ups, {});
    Channel downs = ups;
    downs.options[QStringLiteral("topic")] = QStringLiteral("downs");
    downs.events = {QStringLiteral("down")};
    store.add(downs, {});

    auto recorder = std::make_unique<test::RecordingNotifier>();
    auto* desktop = recorder.get();
    DeliverySettings settings;
    settings.batch_window = std::chrono::milliseconds(0);
    ChannelNotifier notifier(std::move(recorder), settings);
    Monitor monitor;
    monitor.id = 4;
    monitor.name = QStringLiteral("nas");
    MonitorAlert alert;
    alert.title = QStringLiteral("nas is down");
    alert.text = QStringLiteral("no answer");
    alert.urgency = MonitorAlert::Urgency::critical;
    alert.event = QStringLiteral("down");
    notifier.alert(alert, monitor);

    ASSERT_EQ(desktop->notices.size(), 1u);
    EXPECT_EQ(desktop->notices[0].title, "nas is down");
    const auto received = [&] {
        std::lock_guard lock(mutex);
        return bodies.size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(received(), std::size_t(1), 10'000);
    std::lock_guard lock(mutex);
    const auto body = nlohmann::json::parse(bodies[0]);
    EXPECT_EQ(body["topic"], "downs");
    EXPECT_EQ(body["title"], "nas is down");
}

} // namespace
} // namespace orvane
