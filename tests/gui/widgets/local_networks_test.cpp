#include "app/gui/widgets/local_networks.h"

#include "app/gui/echolark/page.h"
#include "app/gui/widgets/style.h"
#include "tests/support/active_window.h"
#include "tests/support/inventory_fixture.h"

#include <QCompleter>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane {
namespace {

QNetworkAddressEntry entry(const char* ip, int prefix)
{
    QNetworkAddressEntry address;
    address.setIp(QHostAddress(QString::fromLatin1(ip)));
    address.setPrefixLength(prefix);
    return address;
}

TEST(LocalNetworks, OffersEachSweepableIpv4NetworkOnceInAddressOrder)
{
    const QStringList networks = ipv4_networks({
        entry("192.168.1.20", 24),
        entry("10.0.5.7", 16),
        entry("127.0.0.1", 8),      // loopback
        entry("169.254.10.1", 16),  // link-local
        entry("fe80::1", 64),       // not IPv4
        entry("192.168.1.99", 24),  // same network again
        entry("172.16.0.1", 12),    // too large to sweep
        entry("10.0.5.8", 32),
    });
    EXPECT_EQ(networks, QStringList({"10.0.0.0/16", "10.0.5.8/32", "192.168.1.0/24"}));
}

TEST(LocalNetworks, TheEmptySubnetFieldOffersThisMachinesNetworks)
{
    test::TempInventory inventory;
    EcholarkPage page;
    const QStringList networks = local_ipv4_networks();
    QCompleter* completer = page.subnet_input->completer();
    if (networks.isEmpty()) {
        EXPECT_EQ(completer, nullptr);
        return;
    }
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(static_cast<QStringListModel*>(completer->model())->stringList(), networks);
    for (const QString& network : networks)
        EXPECT_FALSE(network.startsWith(QLatin1String("127."))) << network.toStdString();

    // Down in the empty field opens the choices.
    QTest::keyClick(page.subnet_input, Qt::Key_Down);
    EXPECT_TRUE(completer->popup()->isVisible());
    completer->popup()->hide();
}

// The open list never stands in the way of the field: typing goes into the field, Escape closes the list, and Enter
// without a chosen network is the field's own Enter (the page starts the sweep with the typed text).
TEST(LocalNetworks, TheSuggestionsGiveWayToTypingEscapeAndEnter)
{
    QLineEdit field;
    offer_networks(&field, {QStringLiteral("10.0.0.0/24"), QStringLiteral("192.168.7.0/24")});
    ASSERT_TRUE(test::show_active(field));
    QAbstractItemView* popup = field.completer()->popup();
    EXPECT_EQ(popup->styleSheet(), style::suggestion_list()) << "the list follows the theme";
    QSignalSpy entered(&field, &QLineEdit::returnPressed);
    const auto open = [&] {
        field.clear();
        QTest::keyClick(&field, Qt::Key_Down);
        return QTest::qWaitFor([&] { return popup->isVisible(); }, 2000);
    };

    ASSERT_TRUE(open());
    QTest::keyClick(popup, Qt::Key_1);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(field.text(), "1") << "the key went into the field";

    ASSERT_TRUE(open());
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());

    ASSERT_TRUE(open());
    field.setText(QStringLiteral("127.0.0.0/30")); // typed while the list was open
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(entered.count(), 1) << "Enter reaches the field";
    EXPECT_EQ(field.text(), "127.0.0.0/30") << "with the typed text, not a suggestion";

    // Choosing a network with the arrows and Enter takes it.
    ASSERT_TRUE(open());
    QTest::keyClick(popup, Qt::Key_Down);
    ASSERT_TRUE(popup->selectionModel()->hasSelection());
    const QString chosen = popup->currentIndex().data().toString();
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(field.text(), chosen);
    EXPECT_TRUE(chosen == "10.0.0.0/24" || chosen == "192.168.7.0/24") << chosen.toStdString();
}

} // namespace
} // namespace orvane
