#include "app/gui/bulwarx/device_findings.h"

#include "app/core/database.h"
#include "app/gui/holdmere/details_panel.h"
#include "app/gui/holdmere/page.h"
#include "app/modules/bulwarx/audit_records.h"
#include "app/modules/bulwarx/inventory_rules.h"
#include "app/modules/bulwarx/rules.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"

#include <QDateTime>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace orvane {
namespace {

QString title_of(const char* rule)
{
    return QString::fromLatin1(finding_rule(QString::fromLatin1(rule)).title);
}

// The inventory's details panel lists the selected device's open findings, most serious first; accepted and fixed
// ones and other devices' findings stay out, and a device with none shows the hint.
TEST(DeviceFindingsTest, HoldmereShowsTheSelectedDevicesOpenFindings)
{
    test::TempInventory inventory;
    const auto device = [](const char* ip, std::vector<int> ports) {
        const qint64 id = test::seed_device([&](Device& d) {
            d.ip_address = QString::fromLatin1(ip);
            d.name = QStringLiteral("box");
            d.vendor = QStringLiteral("Synology Incorporated");
            d.mac_address = QStringLiteral("00:11:32:aa:bb:cc");
        });
        for (int port : ports)
            test::seed_port([&](OpenPort& p) {
                p.device_id = id;
                p.ip_address = QString::fromLatin1(ip);
                p.port = port;
            });
        return id;
    };
    const qint64 router = device("192.0.2.1", {80, 21, 23});
    device("192.0.2.2", {});
    FindingStore store;
    {
        Session session = SessionLocal();
        record_inventory_findings(store, read_inventory(session), QDateTime::currentDateTime());
    }
    for (const StoredFinding& stored : store.device_findings(router)) {
        if (stored.finding.id == QLatin1String("ftp-open"))
            store.set_accepted(stored.id, true, QStringLiteral("read-only mirror"), QStringLiteral("2024-05-03 10:00:00"));
    }

    HoldmerePage page;
    page.load_devices();
    const auto select = [&page](const QString& ip) {
        for (int row = 0; row < page.table->rowCount(); ++row) {
            if (page.table->item(row, 2)->text() == ip) // the address column
                page.table->selectRow(row);
        }
    };
    DeviceFindingsSection* section = page.details_panel->findings_section;
    ASSERT_NE(section, nullptr);
    select(QStringLiteral("192.0.2.1"));
    ASSERT_FALSE(section->findings_table->isHidden());
    QStringList titles;
    for (int row = 0; row < section->findings_table->rowCount(); ++row)
        titles << section->findings_table->item(row, 2)->text();
    EXPECT_EQ(titles.front(), title_of("telnet-open"));
    EXPECT_EQ(section->findings_table->item(0, 0)->text(), "High");
    EXPECT_EQ(section->findings_table->item(0, 1)->text(), "23");
    EXPECT_TRUE(titles.contains(title_of("http-without-https")));
    EXPECT_FALSE(titles.contains(title_of("ftp-open"))) << "an accepted risk is not open";

    select(QStringLiteral("192.0.2.2"));
    EXPECT_TRUE(section->findings_table->isHidden());
    EXPECT_FALSE(section->empty_label->isHidden());
}

} // namespace
} // namespace orvane
