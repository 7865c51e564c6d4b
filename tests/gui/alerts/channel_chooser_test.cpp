#include "app/gui/alerts/channel_chooser.h"

#include "app/gui/sentrova/monitor_editor.h"
#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/secret_store.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/support/inventory_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace orvane {
namespace {

qint64 add_channel(const QString& name)
{
    auto secrets = system_secret_store();
    Channel channel;
    channel.kind = ChannelKind::ntfy;
    channel.name = name;
    channel.url = QStringLiteral("https://ntfy.lab.example");
    channel.options[QStringLiteral("topic")] = QStringLiteral("lab");
    return ChannelStore(engine(), *secrets).add(channel, {}).id;
}

TEST(ChannelChooserTest, TheMonitorEditorStoresTheChosenChannelsAndShowsThemAgain)
{
    test::TempInventory inventory;
    MonitorStore store(engine());
    {
        MonitorEditor without_channels(store, std::nullopt);
        EXPECT_FALSE(without_channels.channel_chooser->has_channels());
        EXPECT_FALSE(without_channels.channel_chooser->isVisibleTo(&without_channels));
    }
    const qint64 phone = add_channel(QStringLiteral("phone"));
    const qint64 team = add_channel(QStringLiteral("team"));

    MonitorEditor editor(store, std::nullopt);
    ASSERT_TRUE(editor.channel_chooser->isVisibleTo(&editor));
    ASSERT_EQ(editor.channel_chooser->checks.size(), 2u);
    EXPECT_FALSE(editor.channel_chooser->checks.at(phone)->isChecked());
    editor.name_input->setText(QStringLiteral("gateway"));
    editor.target_input->setText(QStringLiteral("127.0.0.1"));
    editor.channel_chooser->checks.at(team)->setChecked(true);
    editor.btn_save->click();
    ASSERT_TRUE(editor.saved());
    const AlertOwner owner{AlertOwnerKind::monitor, editor.saved()->id};
    EXPECT_EQ(routes_of(engine(), owner), std::vector<qint64>{team});

    // Unchecking every channel sends the monitor's alerts to all of them again.
    MonitorEditor again(store, editor.saved());
    EXPECT_TRUE(again.channel_chooser->checks.at(team)->isChecked());
    EXPECT_FALSE(again.channel_chooser->checks.at(phone)->isChecked());
    again.channel_chooser->checks.at(team)->setChecked(false);
    again.btn_save->click();
    ASSERT_TRUE(again.saved());
    EXPECT_TRUE(routes_of(engine(), owner).empty());
}

} // namespace
} // namespace orvane
