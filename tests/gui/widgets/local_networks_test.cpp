#include "app/gui/widgets/local_networks.h"

#include "app/gui/echolark/page.h"
#include "tests/support/inventory_fixture.h"

#include <QCompleter>
#include <QLineEdit>
#include <QAbstractItemView>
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

} // namespace
} // namespace orvane
