#include "app/gui/pagethrum/page.h"

#include "app/gui/widgets/table_cells.h"

#include "app/core/database.h"
#include "app/core/text.h"
#include "app/gui/pagethrum/details_panel.h"
#include "app/gui/widgets/style.h"
#include "tests/support/active_window.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/tcp_listeners.h"
#include "tests/support/tls_test_certs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace orvane {
namespace {

using test::http_response;
using test::LoopbackServer;
using test::MessageBoxRecorder;
using test::RecordedBox;
using test::ServerBehaviour;
using test::TestHttpRequest;

constexpr int CHECK_TIMEOUT_MS = 20000;
const QString VALUE_SHEET = QStringLiteral("color: #cdd6f4; border: none;");
const QString ERROR_SHEET = QStringLiteral("color: #f38ba8; border: none;");

std::string html_page(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head></html>";
}

class PagethrumPageTest : public ::testing::Test {
protected:
    void build()
    {
        page = std::make_unique<PagethrumPage>();
        url = page->findChild<QLineEdit*>(QStringLiteral("url_input"));
        insecure = page->findChild<QCheckBox*>(QStringLiteral("allow_insecure_cb"));
        targets = page->findChild<QComboBox*>(QStringLiteral("target_combo"));
        start = page->findChild<QPushButton*>(QStringLiteral("btn_start"));
        stop = page->findChild<QPushButton*>(QStringLiteral("btn_stop"));
        save = page->findChild<QPushButton*>(QStringLiteral("btn_save"));
        status = page->findChild<QLabel*>(QStringLiteral("status_label"));
        show_failed = page->findChild<QCheckBox*>(QStringLiteral("show_failed_cb"));
        table = page->findChild<QTableWidget*>(QStringLiteral("results_table"));
        ASSERT_TRUE(url && insecure && targets && start && stop && save && status && show_failed && table);
    }

    // Types the URL, starts a check and waits until the controls come back.
    void check(const QString& text)
    {
        url->setText(text);
        QTest::mouseClick(start, Qt::LeftButton);
        ASSERT_FALSE(start->isEnabled()) << "the check did not start";
        ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, CHECK_TIMEOUT_MS));
    }

    QString cell(int row, int column) const { return table->item(row, column)->text(); }
    QColor colour(int row, int column) const { return table->item(row, column)->foreground().color(); }
    QLabel* value_label(const QString& field) const { return page->details_panel->detail_labels.value(field); }
    QString value(const QString& field) const { return value_label(field)->text(); }
    bool panel_is_clear() const
    {
        for (const QLabel* label : page->details_panel->detail_labels) {
            if (label->text() != DASH || label->styleSheet() != VALUE_SHEET)
                return false;
        }
        return true;
    }
    int selected_row() const
    {
        const auto rows = table->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    test::TempInventory inventory;
    test::TrustedCaScope trust{test::test_pki().ca_file};
    std::unique_ptr<PagethrumPage> page;
    QLineEdit* url = nullptr;
    QCheckBox* insecure = nullptr;
    QComboBox* targets = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* save = nullptr;
    QLabel* status = nullptr;
    QCheckBox* show_failed = nullptr;
    QTableWidget* table = nullptr;
};

TEST_F(PagethrumPageTest, StartsIdleWithTheDocumentedLook)
{
    build();
    EXPECT_EQ(status->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(start->isEnabled() && url->isEnabled());
    EXPECT_FALSE(save->isEnabled()) << "nothing to save yet";
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(insecure->isChecked());
    EXPECT_FALSE(show_failed->isChecked());
    EXPECT_EQ(start->text(), QStringLiteral("Start Check"));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Check"));
    EXPECT_EQ(save->text(), QStringLiteral("Save Results to Holdmere"));
    EXPECT_EQ(insecure->text(), QStringLiteral("Allow insecure TLS check for owned/local targets"));
    EXPECT_EQ(show_failed->text(), QStringLiteral("Show failed checks"));

    EXPECT_EQ(url->styleSheet(), style::input_field(style::InputWidget::line_edit, "8px", "400px"));
    EXPECT_EQ(targets->styleSheet(), style::input_field(style::InputWidget::combo_box, "8px", "200px"));
    EXPECT_EQ(start->styleSheet(), style::primary_button("8px 20px", "14px"));
    EXPECT_EQ(stop->styleSheet(), style::stop_button("8px 20px", "14px"));
    EXPECT_EQ(save->styleSheet(), style::save_button("8px 20px", "14px"));
    EXPECT_EQ(status->styleSheet(), style::status_line());
    EXPECT_EQ(insecure->styleSheet(), style::check_box());
    EXPECT_EQ(show_failed->styleSheet(), style::check_box());
    EXPECT_EQ(table->styleSheet(), style::data_table());
    EXPECT_EQ(page->details_panel->styleSheet(),
              style::details_panel("#11111b", "6px", {"color: #a6adc8", "font-size: 13px"}));
    EXPECT_EQ(page->details_panel->width(), 350);

    EXPECT_FALSE(targets->isEditable());
    EXPECT_EQ(targets->placeholderText(), QStringLiteral("Select web target"));
    EXPECT_EQ(targets->count(), 1);
    EXPECT_EQ(targets->itemText(0), QStringLiteral("Select from Holdmere..."));
    EXPECT_EQ(targets->currentIndex(), -1);

    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, QStringList({"Status", "URL", "HTTP Code", "Title", "Server", "SSL Expiry", "Response Time",
                                    "Last Checked"}));
    for (int column = 0; column < table->columnCount(); ++column) {
        const bool stretches = column == 1 || column == 3;
        EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(column),
                  stretches ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection) << "several checks copy together";

    EXPECT_EQ(PagethrumDetailsPanel::FIELDS.size(), 17);
    EXPECT_TRUE(panel_is_clear());
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    for (const char* text : {"Pagethrum", "Safe web service availability checker", "Target URL:",
                             "Holdmere targets (Optional):", "Web Service Details", "HTTP Status Code:", "Error:",
                             "\u26A0\uFE0F Only check web services you own or have permission to test."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}

TEST_F(PagethrumPageTest, InvalidUrlsAreRefusedBeforeAnyCheck)
{
    build();
    const std::pair<const char*, const char*> cases[] = {
        {"   ", "URL cannot be empty."},
        {"HTTP://host", "URL must start with http:// or https://"},
        {"ftp://host", "URL must start with http:// or https://"},
        {"http://", "Invalid URL format."},
        {"http://host:0", "Port must be between 1 and 65535."},
        {"http://host:65536", "Port must be between 1 and 65535."},
        {"http://host:abc", "Invalid URL format."},
        {"http://host/\r\nINFO Forged line", "Invalid URL format."},
        {"http://ho\x1b[2Jst/", "Invalid URL format."},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        MessageBoxRecorder boxes;
        const test::LogCapture log;
        url->setText(QString::fromUtf8(text));
        QTest::mouseClick(start, Qt::LeftButton);
        const std::vector<RecordedBox> expected{
            {MessageBox::Kind::warning, QStringLiteral("Invalid Input"), QString::fromUtf8(message)}};
        EXPECT_EQ(boxes.boxes(), expected);
        EXPECT_EQ(page->checker_thread, nullptr);
        EXPECT_TRUE(start->isEnabled() && url->isEnabled());
        EXPECT_EQ(status->text(), QStringLiteral("Ready"));
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_F(PagethrumPageTest, CheckFillsTheRowAndThePanel)
{
    LoopbackServer server([](const TestHttpRequest& r) {
        return http_response(r, 200, "OK", {{"Server", "TestServer/1.0"}, {"Content-Type", "text/html"}},
                             html_page("Home Lab"));
    });
    build();
    const test::LogCapture log;
    const QString target = server.url("/");
    check(QStringLiteral("  ") + target + QStringLiteral("  "));

    // What was found is said in the status line, which has the room to be read.
    const QString time = page->results_data.at(0).response_time;
    EXPECT_EQ(status->text(), QStringLiteral("Check complete. Online, HTTP 200 in %1 ms.").arg(time));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_EQ(table->rowCount(), 1);
    ASSERT_EQ(page->results_data.size(), 1u);
    EXPECT_EQ(cell(0, 0), QStringLiteral("Online"));
    EXPECT_EQ(colour(0, 0), QColor(Qt::green));
    EXPECT_EQ(cell(0, 1), target);
    EXPECT_EQ(cell(0, 2), QStringLiteral("200"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("Home Lab"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("TestServer/1.0"));
    EXPECT_EQ(cell(0, 5), DASH);
    EXPECT_EQ(colour(0, 5), QColor(Qt::gray));
    EXPECT_TRUE(cell(0, 6).endsWith(QLatin1String(" ms")));
    EXPECT_EQ(cell(0, 7), page->results_data[0].last_checked);

    EXPECT_EQ(selected_row(), 0);
    EXPECT_EQ(value(QStringLiteral("URL")), target);
    EXPECT_EQ(value(QStringLiteral("Scheme")), QStringLiteral("http"));
    EXPECT_EQ(value(QStringLiteral("Port")), QString::number(server.port()));
    EXPECT_EQ(value(QStringLiteral("Reason")), QStringLiteral("OK"));
    EXPECT_EQ(value(QStringLiteral("Page Title")), QStringLiteral("Home Lab"));
    EXPECT_EQ(value(QStringLiteral("SSL Enabled")), QStringLiteral("False"));
    EXPECT_EQ(value(QStringLiteral("Response Time")), cell(0, 6));
    EXPECT_EQ(value(QStringLiteral("Error")), DASH);
    EXPECT_EQ(value_label(QStringLiteral("Error"))->styleSheet(), VALUE_SHEET);

    for (const std::string& line : {"INFO Starting Pagethrum check on " + target.toStdString(),
                                   "INFO Pagethrum check finished for " + target.toStdString(),
                                   std::string("INFO GUI cleanup: Pagethrum worker finished.")})
        EXPECT_TRUE(log.contains(line)) << line;
}

// A URL typed without a scheme is checked as http://, as browsers and curl take it, and the page says so.
TEST_F(PagethrumPageTest, AUrlWithoutASchemeIsCheckedAsHttp)
{
    LoopbackServer server([](const TestHttpRequest& r) { return http_response(r, 200, "OK"); });
    build();
    const QString typed = QStringLiteral("127.0.0.1:%1/").arg(server.port());
    check(typed);
    EXPECT_EQ(url->text(), QStringLiteral("http://") + typed) << "the field shows what was checked";
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("http://") + typed);
    EXPECT_EQ(cell(0, 0), QStringLiteral("Online"));
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("No scheme was typed, so http:// was used.")))
        << status->text().toStdString();
}

TEST_F(PagethrumPageTest, SameUrlKeepsOneRowUpdatedInPlace)
{
    std::atomic<int> visits{0};
    LoopbackServer server([&](const TestHttpRequest& r) {
        const int visit = r.method == "GET" ? ++visits : visits.load();
        return http_response(r, 200, "OK", {{"Content-Type", "text/html"}},
                             html_page("Visit " + std::to_string(visit)));
    });
    build();
    check(server.url("/"));
    check(server.url("/"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(page->results_data.size(), 1u);
    EXPECT_EQ(cell(0, 3), QStringLiteral("Visit 2"));
    EXPECT_EQ(selected_row(), 0);
    EXPECT_EQ(value(QStringLiteral("Page Title")), QStringLiteral("Visit 2"));

    // Written differently, it is another URL.
    QString without_slash = server.url("/");
    without_slash.chop(1);
    check(without_slash);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cell(1, 1), without_slash);
    EXPECT_EQ(selected_row(), 1);
}

TEST_F(PagethrumPageTest, FailedChecksStayHiddenUntilAskedFor)
{
    build();
    const QString target = QStringLiteral("http://127.0.0.1:%1/").arg(test::closed_port());
    check(target);
    // The row is hidden, so the status line says what happened and where it went.
    const QString time = page->results_data.at(0).response_time;
    EXPECT_EQ(status->text(),
              QStringLiteral("Check complete. Offline in %1 ms: Connection refused or host unreachable. Failed checks "
                             "are hidden: tick \u201cShow failed checks\u201d to see it.")
                  .arg(time));
    EXPECT_FALSE(save->isEnabled()) << "nothing the filter lets through";
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_TRUE(table->isRowHidden(0));
    EXPECT_EQ(selected_row(), -1);
    EXPECT_TRUE(panel_is_clear());
    EXPECT_EQ(cell(0, 0), QStringLiteral("Offline"));
    EXPECT_EQ(colour(0, 0), QColor(style::RED));
    // A refusal is no time-out: it shows the time it took.
    EXPECT_EQ(cell(0, 6), time + QStringLiteral(" ms"));

    show_failed->setChecked(true);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(table->isRowHidden(0));
    table->selectRow(0);
    EXPECT_EQ(value(QStringLiteral("Error")), QStringLiteral("Connection refused or host unreachable"));
    EXPECT_EQ(value_label(QStringLiteral("Error"))->styleSheet(), ERROR_SHEET);
    EXPECT_EQ(value(QStringLiteral("Response Time")), time + QStringLiteral(" ms"));

    show_failed->setChecked(false);
    EXPECT_TRUE(table->isRowHidden(0));
    EXPECT_EQ(selected_row(), -1);
    EXPECT_TRUE(panel_is_clear());
}

TEST_F(PagethrumPageTest, SavesWhatTheFilterShows)
{
    LoopbackServer server([](const TestHttpRequest& r) {
        return http_response(r, 200, "OK", {{"Content-Type", "text/plain"}}, "fine");
    });
    build();
    MessageBoxRecorder boxes;
    const auto info = [](const char* title, const char* text) {
        return RecordedBox{MessageBox::Kind::information, QString::fromUtf8(title), QString::fromUtf8(text)};
    };

    // The button is off while there is nothing to save; the save itself still refuses with a message.
    EXPECT_FALSE(save->isEnabled()) << "no results";
    page->save_results();
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(test::closed_port());
    check(refused);
    EXPECT_FALSE(save->isEnabled()) << "only a hidden failure";
    page->save_results();
    EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{
                                 info("No Results", "There are no results to save."),
                                 info("No Results", "No eligible results to save based on current filters."),
                             }));
    EXPECT_TRUE(inventory.rows("web_services").empty());

    boxes.clear();
    check(server.url("/"));
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    show_failed->setChecked(true);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes(),
              (std::vector<RecordedBox>{
                  info("Success", "Saved 1 new web services and updated 0 existing records."),
                  info("Success", "Saved 1 new web services and updated 1 existing records."),
              }));
    EXPECT_EQ(inventory.select("SELECT url, status FROM web_services ORDER BY id"),
              (std::vector<std::string>{server.url("/").toStdString() + "|Online",
                                        refused.toStdString() + "|Offline"}));
    EXPECT_EQ(table->rowCount(), 2);
}

TEST_F(PagethrumPageTest, SaveIntoADamagedInventoryNamesTheFile)
{
    LoopbackServer server([](const TestHttpRequest& r) {
        return http_response(r, 200, "OK", {{"Content-Type", "text/plain"}}, "fine");
    });
    build();
    check(server.url("/"));
    test::expect_save_into_damaged_inventory_names_the_file(inventory, save);
}

TEST_F(PagethrumPageTest, CredentialsAreNeverShown)
{
    LoopbackServer server([](const TestHttpRequest& r) {
        return http_response(r, 200, "OK", {{"Content-Type", "text/html"}}, html_page("Private"));
    });
    build();
    const test::LogCapture log;
    const QString bare = server.url("/");
    url->setText(QStringLiteral("http://admin:hunter2@127.0.0.1:%1/").arg(server.port()));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(status->text(), QStringLiteral("Checking %1...").arg(bare));
    ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, CHECK_TIMEOUT_MS));

    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), bare);
    EXPECT_EQ(cell(0, 3), QStringLiteral("Private"));
    EXPECT_EQ(value(QStringLiteral("URL")), bare);
    EXPECT_EQ(value(QStringLiteral("Final URL")), bare);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST_F(PagethrumPageTest, StoppingACheckAddsNoRow)
{
    LoopbackServer server(ServerBehaviour::silent);
    build();
    const test::LogCapture log;
    url->setText(server.url("/"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(status->text(), QStringLiteral("Checking %1...").arg(server.url("/")));
    EXPECT_FALSE(start->isEnabled() || url->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connection_count() > 0; }, CHECK_TIMEOUT_MS));

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(status->text(), QStringLiteral("Stopping check..."));
    EXPECT_FALSE(stop->isEnabled() || start->isEnabled());
    // A progress text that was still queued does not hide the stop.
    page->update_progress(QStringLiteral("Checking %1...").arg(server.url("/")));
    EXPECT_EQ(status->text(), QStringLiteral("Stopping check..."));
    ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, CHECK_TIMEOUT_MS));
    EXPECT_EQ(status->text(), QStringLiteral("Check stopped by user."));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(page->checker_thread, nullptr);
    EXPECT_TRUE(log.contains("INFO Stopping Pagethrum check..."));
}

TEST_F(PagethrumPageTest, InventoryOffersOpenWebPortsAsUrls)
{
    const qint64 device = test::seed_device([](Device& d) { d.ip_address = QStringLiteral("192.168.1.20"); });
    const auto add_port = [&](qint64 port, const char* service) {
        test::seed_port([&](OpenPort& p) {
            p.device_id = device;
            p.ip_address = QStringLiteral("192.168.1.20");
            p.port = port;
            p.service_guess = QString::fromUtf8(service);
        });
    };
    add_port(8443, "HTTPS Alternate");
    add_port(22, "SSH");
    add_port(80, "HTTP");
    add_port(3000, "Dev Server");
    build();

    QStringList items;
    for (int i = 0; i < targets->count(); ++i)
        items << targets->itemText(i);
    EXPECT_EQ(items, QStringList({"Select from Holdmere...", "https://192.168.1.20:8443 (HTTPS Alternate)",
                                  "http://192.168.1.20 (HTTP)", "http://192.168.1.20:3000 (Dev Server)"}));
    // Only ever typed into the field here: nothing is checked.
    targets->setCurrentIndex(1);
    EXPECT_EQ(url->text(), QStringLiteral("https://192.168.1.20:8443"));
    targets->setCurrentIndex(0);
    EXPECT_EQ(url->text(), QStringLiteral("https://192.168.1.20:8443"));

    add_port(443, "HTTPS");
    page->show();
    EXPECT_EQ(targets->count(), 5);
    EXPECT_EQ(targets->itemText(4), QStringLiteral("https://192.168.1.20 (HTTPS)"));
    EXPECT_EQ(targets->currentIndex(), -1);
    EXPECT_EQ(url->text(), QStringLiteral("https://192.168.1.20:8443"));
    EXPECT_EQ(page->checker_thread, nullptr);
}

TEST(PagethrumPageInventory, UnreadableInventoryLeavesTheFirstItem)
{
    const test::TempInventory inventory(false);
    const test::LogCapture log;
    PagethrumPage page;
    EXPECT_EQ(page.target_combo->count(), 1);
    EXPECT_EQ(page.target_combo->itemText(0), QStringLiteral("Select from Holdmere..."));
    EXPECT_TRUE(log.contains_prefix("ERROR Failed to load Holdmere web services: "));
}

TEST_F(PagethrumPageTest, ServerTextsAreNeverMarkup)
{
    LoopbackServer server([](const TestHttpRequest& r) {
        return http_response(r, 200, "OK", {{"Server", "<img src=x>"}, {"Content-Type", "text/html"}},
                             html_page("<b>Bold</b> &amp; co"));
    });
    build();
    check(server.url("/<i>path</i>"));
    EXPECT_EQ(value(QStringLiteral("Page Title")), QStringLiteral("<b>Bold</b> &amp; co"));
    EXPECT_EQ(value(QStringLiteral("Server Header")), QStringLiteral("<img src=x>"));
    for (const QLabel* label : page->details_panel->detail_labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
}

TEST(PagethrumStatusColourTest, FollowsTheVocabulary)
{
    // Errors in the theme's red and "TLS Warning" in its yellow: the toolkit's red and dark yellow are too dark.
    const QColor red(style::RED);
    const std::pair<const char*, QColor> cases[] = {
        {"Online", Qt::green},           {"Redirect Warning", Qt::yellow},  {"TLS Warning", QColor(style::YELLOW)},
        {"Protocol Mismatch", Qt::cyan}, {"TLS/SNI Error", Qt::magenta},    {"Offline", red},
        {"Error", red},                  {"Error 404", red},                {"anything else", red},
    };
    for (const auto& [status, colour] : cases)
        EXPECT_EQ(web_status_colour(QString::fromUtf8(status)), colour) << status;
    EXPECT_EQ(display_response_time(QStringLiteral("12")), QStringLiteral("12 ms"));
    for (const QString& kept : {QStringLiteral("timeout"), QStringLiteral("SSL Handshake Failed"), DASH})
        EXPECT_EQ(display_response_time(kept), kept);
}

TEST_F(PagethrumPageTest, EnterStartsAndEscapeOrCtrlPeriodStops)
{
    LoopbackServer server(ServerBehaviour::silent);
    build();
    ASSERT_TRUE(test::show_active(*page));
    {
        MessageBoxRecorder boxes;
        url->clear();
        QTest::keyClick(url, Qt::Key_Return);
        EXPECT_EQ(boxes.boxes(), (std::vector<RecordedBox>{{MessageBox::Kind::warning, "Invalid Input",
                                                             "URL cannot be empty."}}));
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        url->setText(server.url("/"));
        QTest::keyClick(url, Qt::Key_Enter);
        ASSERT_FALSE(start->isEnabled()) << "Enter starts the check";
        QTest::keySequence(page.get(), keys);
        EXPECT_EQ(status->text(), QStringLiteral("Stopping check..."));
        ASSERT_TRUE(QTest::qWaitFor([this] { return start->isEnabled(); }, CHECK_TIMEOUT_MS));
        EXPECT_EQ(status->text(), QStringLiteral("Check stopped by user."));
    }
}

} // namespace
} // namespace orvane
