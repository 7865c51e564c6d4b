#include "app/modules/sentrova/monitor_alerts.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(MonitorAlertsTest, OnlyGoingDownAndComingBackAreNotable)
{
    using S = HeartbeatState;
    struct Case {
        S state;
        std::optional<S> previous;
        bool notable;
    };
    const Case cases[] = {
        {S::down, S::up, true},       {S::up, S::down, true},     {S::down, S::warning, true},
        {S::warning, S::down, true},  {S::warning, S::up, false}, {S::up, S::warning, false},
        {S::down, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_notable_change(c.state, c.previous), c.notable)
            << state_text(c.state).toStdString() << " after "
            << (c.previous ? state_text(*c.previous).toStdString() : "nothing");
    }
}

TEST(MonitorAlertsTest, StateAlertsNameTheMonitorItsTargetAndTheReason)
{
    Monitor monitor;
    monitor.name = QStringLiteral("nas ssh");
    monitor.kind = MonitorKind::port;
    monitor.target = QStringLiteral("192.168.1.20");
    monitor.port = 22;
    Heartbeat heartbeat;
    heartbeat.state = HeartbeatState::down;
    heartbeat.message = QStringLiteral("Connection refused");
    const auto down = state_alert(monitor, heartbeat, HeartbeatState::up);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->title, "nas ssh is down");
    EXPECT_EQ(down->text, "192.168.1.20:22: Connection refused");
    EXPECT_EQ(down->urgency, MonitorAlert::Urgency::critical);
    EXPECT_EQ(down->event, "down");
    heartbeat.state = HeartbeatState::up;
    heartbeat.message.clear();
    const auto up = state_alert(monitor, heartbeat, HeartbeatState::down);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->title, "nas ssh is up again");
    EXPECT_EQ(up->text, "192.168.1.20:22");
    EXPECT_EQ(up->urgency, MonitorAlert::Urgency::information);
    EXPECT_EQ(up->event, "up");
    EXPECT_FALSE(state_alert(monitor, heartbeat, HeartbeatState::warning));
}

TEST(MonitorAlertsTest, CertificateAlertsGrowUrgentAtTheCriticalThreshold)
{
    Monitor monitor;
    monitor.name = QStringLiteral("portal");
    monitor.kind = MonitorKind::web;
    monitor.target = QStringLiteral("https://portal.lan/");
    struct Case {
        int days_left;
        int threshold;
        const char* text;
        MonitorAlert::Urgency urgency;
    };
    const Case cases[] = {
        {20, 21, "The certificate of https://portal.lan/ expires in 20 days (threshold: 21 days).", MonitorAlert::Urgency::warning},
        {8, 14, "The certificate of https://portal.lan/ expires in 8 days (threshold: 14 days).", MonitorAlert::Urgency::warning},
        {7, 7, "The certificate of https://portal.lan/ expires in 7 days (threshold: 7 days).", MonitorAlert::Urgency::critical},
        {-2, 7, "The certificate of https://portal.lan/ has expired.", MonitorAlert::Urgency::critical},
    };
    for (const Case& c : cases) {
        const MonitorAlert alert = certificate_alert(monitor, c.days_left, c.threshold);
        EXPECT_EQ(alert.title, "portal: certificate expiring");
        EXPECT_EQ(alert.text, c.text);
        EXPECT_EQ(alert.urgency, c.urgency) << c.days_left;
    }
}

} // namespace
} // namespace orvane
