#include "app/gui/bulwarx/page.h"

#include "app/gui/bulwarx/accept_dialog.h"
#include "app/gui/bulwarx/details.h"
#include "app/gui/sentrova/notifier.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_export.h"
#include "app/modules/bulwarx/rules.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/message_box_recorder.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace orvane {
namespace {

struct Notice {
    QString title;
    QString text;
    DesktopNotifier::Urgency urgency;
};

class NoticeRecorder final : public DesktopNotifier {
public:
    void notify(const QString& title, const QString& text, Urgency urgency) override
    {
        notices.push_back({title, text, urgency});
    }
    std::vector<Notice> notices;
};

qint64 device_with_ports(const QString& address, const QString& name, const std::vector<int>& ports)
{
    const qint64 id = test::seed_device([&](Device& d) {
        d.ip_address = address;
        d.name = name;
        d.mac_address = QStringLiteral("00:11:32:aa:bb:0") + address.right(1);
        d.vendor = QStringLiteral("Synology Incorporated");
        d.device_type = QStringLiteral("Server");
    });
    for (const int port : ports)
        test::seed_port([&](OpenPort& p) {
            p.device_id = id;
            p.ip_address = address;
            p.port = port;
            p.last_seen = QStringLiteral("2024-05-02 09:12:44");
        });
    return id;
}

QString cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

QStringList column_of(const BulwarxPage& page, int column)
{
    QStringList cells;
    for (int row = 0; row < page.findings_table->rowCount(); ++row)
        cells << cell(page.findings_table, row, column);
    return cells;
}

int row_of(const BulwarxPage& page, const QString& title, const QString& device_part)
{
    for (int row = 0; row < page.findings_table->rowCount(); ++row) {
        if (cell(page.findings_table, row, BulwarxPage::TITLE) == title
            && cell(page.findings_table, row, BulwarxPage::DEVICE).contains(device_part))
            return row;
    }
    return -1;
}

QString telnet_title()
{
    return QString::fromLatin1(finding_rule(QStringLiteral("telnet-open")).title);
}

class BulwarxPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The documentation addresses of the examples; nothing is sent to them (no check runs in these tests).
        device_with_ports(QStringLiteral("192.0.2.10"), QStringLiteral("old-router"), {23, 80});
        device_with_ports(QStringLiteral("192.0.2.9"), QStringLiteral("nas"), {445});
        page.set_notifier(notifier);
        page.refresh();
    }

    test::TempInventory inventory;
    std::shared_ptr<NoticeRecorder> notifier = std::make_shared<NoticeRecorder>();
    BulwarxPage page;
};

TEST_F(BulwarxPageTest, ListsTheInventorysFindingsByDeviceOrBySeverityThroughTheFilters)
{
    ASSERT_GE(page.findings_table->rowCount(), 3);
    // By device: the devices in address order (.9 before .10), each device's findings together.
    const QStringList devices = column_of(page, BulwarxPage::DEVICE);
    qsizetype first_router = 0;
    while (first_router < devices.size() && !devices[first_router].startsWith(QStringLiteral("192.0.2.10")))
        ++first_router;
    ASSERT_GT(first_router, 0) << devices.join(QStringLiteral(" | ")).toStdString();
    ASSERT_LT(first_router, devices.size());
    for (qsizetype row = 0; row < devices.size(); ++row)
        EXPECT_EQ(devices[row].startsWith(QStringLiteral("192.0.2.10")), row >= first_router) << row;
    EXPECT_TRUE(devices.front().startsWith(QStringLiteral("192.0.2.9")));

    page.view_combo->setCurrentIndex(1); // by severity: the high ones first
    const QStringList severities = column_of(page, BulwarxPage::SEVERITY);
    EXPECT_EQ(severities.front(), "High");
    QStringList sorted = severities;
    const QStringList order{"High", "Medium", "Low", "Info"};
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString& a, const QString& b) { return order.indexOf(a) < order.indexOf(b); });
    EXPECT_EQ(severities, sorted);

    struct Case {
        int severity;
        QString search;
        std::function<bool(const StoredFinding&)> expected;
    };
    const std::vector<Case> cases{
        {3, {}, [](const StoredFinding& s) { return s.finding.severity == Severity::high; }},
        {0, QStringLiteral("NAS"), [](const StoredFinding& s) { return s.device_name == QLatin1String("nas"); }},
        {0, QStringLiteral("telnet"), [](const StoredFinding& s) { return s.finding.id == QLatin1String("telnet-open"); }},
        {0, QStringLiteral("no such thing"), [](const StoredFinding&) { return false; }},
    };
    page.severity_combo->setCurrentIndex(0);
    page.search_input->clear();
    const std::vector<StoredFinding> everything = page.listed();
    for (const Case& c : cases) {
        page.severity_combo->setCurrentIndex(c.severity);
        page.search_input->setText(c.search);
        const auto expected = std::count_if(everything.begin(), everything.end(), c.expected);
        EXPECT_EQ(page.findings_table->rowCount(), expected) << c.search.toStdString();
        for (const StoredFinding& listed : page.listed())
            EXPECT_TRUE(c.expected(listed)) << listed.finding.id.toStdString();
    }
}

TEST_F(BulwarxPageTest, TheSelectedFindingShowsItsEvidenceFixAndHistory)
{
    EXPECT_EQ(page.details->title_label->text(), "No finding selected");
    const int row = row_of(page, telnet_title(), QStringLiteral("192.0.2.10"));
    ASSERT_GE(row, 0);
    page.findings_table->selectRow(row);
    EXPECT_EQ(page.details->title_label->text(), telnet_title());
    EXPECT_EQ(page.details->fix_label->text(), QString::fromLatin1(finding_rule(QStringLiteral("telnet-open")).fix));
    EXPECT_TRUE(page.details->evidence_label->text().contains(QStringLiteral("23")));
    EXPECT_TRUE(page.details->summary_label->text().contains(QStringLiteral("old-router")));
    EXPECT_TRUE(page.details->history_label->text().contains(QStringLiteral("open")));
    EXPECT_TRUE(page.btn_accept->isEnabled());
    EXPECT_FALSE(page.btn_unaccept->isEnabled());
}

TEST_F(BulwarxPageTest, AcceptingTakesTheFindingOutOfTheOpenListWithItsNoteUntilItIsTakenBack)
{
    const int row = row_of(page, telnet_title(), QStringLiteral("192.0.2.10"));
    ASSERT_GE(row, 0);
    const qint64 id = page.finding_id_at(row);
    page.findings_table->selectRow(row);
    page.btn_accept->click();
    auto* dialog = page.findChild<AcceptRiskDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->note_input->setText(QStringLiteral("  lab only, no route from the internet "));
    dialog->btn_accept->click();

    const auto listed_count = [&](qint64 wanted) {
        return std::count_if(page.listed().begin(), page.listed().end(),
                             [wanted](const StoredFinding& stored) { return stored.id == wanted; });
    };
    EXPECT_EQ(listed_count(id), 0) << "the open list leaves it out";
    page.state_combo->setCurrentIndex(1); // accepted
    ASSERT_EQ(page.listed().size(), 1u);
    ASSERT_EQ(page.listed().front().id, id);
    page.findings_table->selectRow(0);
    EXPECT_EQ(cell(page.findings_table, 0, BulwarxPage::STATE), "Open, accepted");
    EXPECT_EQ(page.details->accepted_label->text(), "Risk accepted: lab only, no route from the internet");
    EXPECT_TRUE(page.details->history_label->text().contains(QStringLiteral("accepted: lab only")));
    EXPECT_FALSE(page.btn_accept->isEnabled());
    ASSERT_TRUE(page.btn_unaccept->isEnabled());

    page.btn_unaccept->click();
    EXPECT_EQ(page.findings_table->rowCount(), 0);
    page.state_combo->setCurrentIndex(0);
    EXPECT_EQ(listed_count(id), 1);
}

TEST_F(BulwarxPageTest, ANewHighFindingIsToldOnceThroughTheNotifier)
{
    // Telnet on the router is the one high finding of the inventory; reading it again tells nothing new.
    ASSERT_EQ(notifier->notices.size(), 1u);
    EXPECT_EQ(notifier->notices[0].title, "New high security finding: old-router (192.0.2.10:23)");
    EXPECT_TRUE(notifier->notices[0].text.startsWith(telnet_title()));
    EXPECT_EQ(notifier->notices[0].urgency, DesktopNotifier::Urgency::critical);
    page.refresh();
    EXPECT_EQ(notifier->notices.size(), 1u);
}

TEST_F(BulwarxPageTest, ExportsTheListedFindingsWithTheirStates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("findings.json"));
    const SaveDialog::Handler previous = SaveDialog::set_handler([&](QWidget*, const QString&, const QString&) { return path; });
    page.severity_combo->setCurrentIndex(3);
    QMenu* menu = page.table_actions->menu_for_row(-1);
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(QStringLiteral("Export")))
            action->trigger();
    }
    delete menu;
    SaveDialog::set_handler(previous);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const nlohmann::json rows = nlohmann::json::parse(file.readAll().toStdString());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "telnet-open");
    EXPECT_EQ(rows[0]["severity"], "high");
    EXPECT_EQ(rows[0]["device"], "192.0.2.10");
    EXPECT_EQ(rows[0]["port"], 23);
    EXPECT_EQ(rows[0]["device_name"], "old-router");
    EXPECT_EQ(rows[0]["state"], "open");
    EXPECT_EQ(rows[0]["accepted"], false);
}

TEST(BulwarxPageCheckTest, CheckNowProbesALoopbackWebServerAndListsWhatItFinds)
{
    test::TempInventory inventory;
    test::LoopbackServer http([](const test::TestHttpRequest& request) {
        return test::http_response(request, 200, "OK", {{"Set-Cookie", "session=1"}}, "<html></html>");
    });
    device_with_ports(QStringLiteral("127.0.0.1"), QStringLiteral("bench-web"), {http.port()});
    BulwarxPage page;
    page.set_notifier(std::make_shared<NoticeRecorder>());
    page.refresh();
    page.state_combo->setCurrentIndex(3);
    const int before = page.findings_table->rowCount();

    page.btn_check->click();
    EXPECT_FALSE(page.btn_check->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.btn_check->isEnabled(); }, 20000));
    EXPECT_GT(page.findings_table->rowCount(), before);
    std::vector<QString> ids;
    for (const StoredFinding& stored : page.listed())
        ids.push_back(stored.finding.id);
    for (const char* expected : {"http-no-csp", "http-no-nosniff", "cookie-no-httponly"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), QString::fromLatin1(expected)), ids.end()) << expected;
    EXPECT_TRUE(page.status_label->text().contains(QStringLiteral("open finding"))) << page.status_label->text().toStdString();
}

TEST(BulwarxPageCheckTest, CheckNowWithoutSavedPortsSaysWhatToDoFirst)
{
    test::TempInventory inventory;
    device_with_ports(QStringLiteral("192.0.2.30"), QStringLiteral("quiet"), {});
    BulwarxPage page;
    page.set_notifier(std::make_shared<NoticeRecorder>());
    page.refresh();
    test::MessageBoxRecorder boxes;
    page.btn_check->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Nothing to Check");
    EXPECT_TRUE(page.btn_check->isEnabled());
}

TEST(BulwarxPageCheckTest, TheScheduleChooserKeepsItsSettingAndShowsTheStoredOne)
{
    test::TempInventory inventory;
    {
        BulwarxPage page;
        page.set_notifier(std::make_shared<NoticeRecorder>());
        page.show();
        EXPECT_EQ(page.schedule_combo->currentText(), "Off");
        page.schedule_combo->setCurrentIndex(2);
        Q_EMIT page.schedule_combo->activated(2);
        EXPECT_EQ(FindingStore().schedule().every, AuditEvery::weekly);
    }
    FindingStore().set_schedule(AuditEvery::daily); // as orvane-cli audit schedule daily does
    BulwarxPage page;
    page.set_notifier(std::make_shared<NoticeRecorder>());
    page.show();
    EXPECT_EQ(page.schedule_combo->currentText(), "Daily");
}

} // namespace
} // namespace orvane
