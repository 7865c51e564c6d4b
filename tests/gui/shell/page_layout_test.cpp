#include "app/gui/widgets/page_layout.h"

#include "app/gui/alerts/channel_dialog.h"
#include "app/gui/alerts/notifications_dialog.h"
#include "app/gui/echolark/page.h"
#include "app/gui/holdmere/changes_view.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/pagethrum/page.h"
#include "app/gui/sentrova/history_settings.h"
#include "app/gui/sentrova/holdmere_chooser.h"
#include "app/gui/sentrova/monitor_editor.h"
#include "app/gui/sentrova/page.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/run_progress.h"
#include "app/gui/widgets/status_label.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_export.h"
#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/delivery_log.h"
#include "app/modules/alerts/secret_store.h"
#include "tests/gui/shell/page_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace orvane {
namespace {

// What a user reads or operates: the parts that must neither collide nor be cut.
bool is_control(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) && qobject_cast<const QComboBox*>(widget->parentWidget()))
        return false; // the text field inside an editable chooser is the chooser itself
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLabel*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTableView*>(widget);
}

QRect global_rect(const QWidget* widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// The region a control must stay inside: the viewport of a scroll area that never scrolls sideways, or the page.
QRect allowed_rect(const QWidget* control, const QWidget* page)
{
    for (const QWidget* up = control->parentWidget(); up && up != page; up = up->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(up)) {
            if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                return {}; // it scrolls sideways: everything in it can be reached
            return global_rect(area->viewport());
        }
    }
    return global_rect(page);
}

class PageLayoutTest : public ::testing::Test {
protected:
    test::PageTour tour;
};

TEST_F(PageLayoutTest, EveryPageFitsAtTheFirstSizeAndALargerOne)
{
    // A status quoting a long URL must not widen its page.
    static_cast<PagethrumPage*>(tour.window().pagethrum_page)
        ->update_progress("Checking https://" + QString(40, 'w') + ".example/" + QString(120, 'p') + "...");
    for (const QSize& size : test::PageTour::SIZES) {
        for (int index = 0; index < test::PageTour::PAGES.size(); ++index) {
            tour.show_page(index, size);
            QWidget* page = tour.window().content_area->currentWidget();
            const std::string where = test::PageTour::PAGES[index].toStdString() + " at "
                + std::to_string(size.width()) + "x" + std::to_string(size.height());
            ASSERT_EQ(tour.window().size(), size) << where;

            std::vector<QWidget*> controls;
            for (QWidget* widget : page->findChildren<QWidget*>()) {
                if (is_control(widget) && widget->isVisibleTo(&tour.window()) && !widget->size().isEmpty())
                    controls.push_back(widget);
            }
            for (QWidget* control : controls) {
                const std::string name = where + ": " + control->metaObject()->className() + " \""
                    + control->objectName().toStdString() + "\"";
                if (const auto* label = qobject_cast<QLabel*>(control)) {
                    if (label->wordWrap()) {
                        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                            << name << " cuts off wrapped lines of " << label->text().toStdString();
                    } else if (!qobject_cast<const StatusLabel*>(label)) { // a status shortens itself
                        EXPECT_GE(label->width(), label->sizeHint().width())
                            << name << " is narrower than " << label->text().toStdString();
                    }
                }
                if (const auto* button = qobject_cast<QPushButton*>(control)) {
                    EXPECT_GE(button->width(), button->sizeHint().width())
                        << name << " is narrower than its caption " << button->text().toStdString();
                }
                if (const auto* table = qobject_cast<QTableView*>(control)) {
                    const QHeaderView* header = table->horizontalHeader();
                    for (int column = 0; column < header->count(); ++column) {
                        if (!header->isSectionHidden(column)) {
                            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                                << name << " squeezes the header of column " << column;
                        }
                    }
                }
                const QRect allowed = allowed_rect(control, page);
                if (!allowed.isNull()) {
                    const QRect rect = global_rect(control);
                    EXPECT_TRUE(rect.left() >= allowed.left() && rect.right() <= allowed.right())
                        << name << " is cut off at the side";
                }
            }
            // Controls in one row never overlap (a control and what it holds are one).
            for (std::size_t a = 0; a < controls.size(); ++a) {
                for (std::size_t b = a + 1; b < controls.size(); ++b) {
                    if (controls[a]->isAncestorOf(controls[b]) || controls[b]->isAncestorOf(controls[a]))
                        continue;
                    EXPECT_FALSE(global_rect(controls[a]).intersects(global_rect(controls[b])))
                        << where << ": " << controls[a]->metaObject()->className() << " \""
                        << controls[a]->objectName().toStdString() << "\" overlaps "
                        << controls[b]->metaObject()->className() << " \"" << controls[b]->objectName().toStdString()
                        << "\"";
                }
            }
        }
    }
}

// Every status line has the width to be read: a usual result fits whole beside whatever shares its row.
TEST_F(PageLayoutTest, EveryStatusLineIsVisibleAndReadableAtBothSizes)
{
    const QString usual = QStringLiteral("Check complete. TLS Warning, HTTP 200 in 1,234 ms: SSL Verification Failed.");
    for (const QSize& size : test::PageTour::SIZES) {
        int pages_with_a_status = 0;
        for (int index = 0; index < test::PageTour::PAGES.size(); ++index) {
            tour.show_page(index, size);
            QWidget* page = tour.window().content_area->currentWidget();
            auto* status = page->findChild<StatusLabel*>(QStringLiteral("status_label"));
            if (status == nullptr)
                continue;
            ++pages_with_a_status;
            const std::string where = test::PageTour::PAGES[index].toStdString() + " at "
                + std::to_string(size.width()) + "x" + std::to_string(size.height());
            const QString before = status->text();
            status->setText(usual);
            QApplication::processEvents();
            EXPECT_TRUE(status->isVisibleTo(&tour.window())) << where;
            EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(usual))
                << where << ": the status line is " << status->contentsRect().width() << " px wide";
            EXPECT_GE(status->height(), status->fontMetrics().height()) << where;
            status->setText(before);
        }
        EXPECT_GE(pages_with_a_status, 4) << "Echolark, Sockwell, Pagethrum and Sentrova each have one";
    }
}

// Every button on every page, and every column header of every results table, says what it does.
TEST_F(PageLayoutTest, ButtonsAndColumnHeadersHaveToolTips)
{
    for (int index = 0; index < test::PageTour::PAGES.size(); ++index) {
        tour.show_page(index, test::PageTour::SIZES.front());
        QWidget* page = tour.window().content_area->currentWidget();
        const std::string where = test::PageTour::PAGES[index].toStdString();
        for (const QPushButton* button : page->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(page))
                EXPECT_FALSE(button->toolTip().isEmpty()) << where << ": " << button->text().toStdString();
        }
        for (const QTableWidget* table : page->findChildren<QTableWidget*>()) {
            if (table->styleSheet() != style::data_table())
                continue; // the details panels' small tables explain themselves by their captions
            for (int column = 0; column < table->columnCount(); ++column) {
                if (table->isColumnHidden(column))
                    continue;
                EXPECT_FALSE(table->horizontalHeaderItem(column)->toolTip().isEmpty())
                    << where << ": " << table->objectName().toStdString() << " column "
                    << table->horizontalHeaderItem(column)->text().toStdString();
            }
        }
    }
}

// The column that names each row keeps a readable width at the smallest size, and a cell cut short shows its
// whole text in a tool tip.
TEST_F(PageLayoutTest, IdentityColumnsStayReadableAndShowTheWholeTextInATip)
{
    auto* pagethrum = static_cast<PagethrumPage*>(tour.window().pagethrum_page);
    WebCheckRecord long_url;
    long_url.url = "http://127.0.0.1:8080/" + QString(60, 'p') + "/index.html";
    long_url.status = "Online";
    pagethrum->add_result(long_url);
    const std::pair<int, const char*> identities[] = {{1, "Name"}, {3, "Name"}, {4, "URL"}, {7, "Name"}};
    for (const auto& [index, caption] : identities) {
        tour.show_page(index, test::PageTour::SIZES.front());
        QWidget* page = tour.window().content_area->currentWidget();
        QTableWidget* table = nullptr;
        for (QTableWidget* candidate : page->findChildren<QTableWidget*>()) {
            if (candidate->styleSheet() == style::data_table() && candidate->isVisibleTo(page)
                && candidate->objectName() != "events_table")
                table = candidate;
        }
        ASSERT_NE(table, nullptr) << test::PageTour::PAGES[index].toStdString();
        int column = 0;
        while (column < table->columnCount() && table->horizontalHeaderItem(column)->text() != caption)
            ++column;
        ASSERT_LT(column, table->columnCount());
        EXPECT_GE(table->columnWidth(column), 200)
            << test::PageTour::PAGES[index].toStdString() << ": " << caption << " is " << table->columnWidth(column);
    }

    tour.show_page(4, test::PageTour::SIZES.front());
    QTableWidget* results = pagethrum->results_table;
    QTableWidgetItem* cell = nullptr;
    for (int row = 0; row < results->rowCount(); ++row) {
        if (results->item(row, 1)->text() == long_url.url)
            cell = results->item(row, 1);
    }
    ASSERT_NE(cell, nullptr);
    results->scrollToItem(cell);
    const QPoint at = results->visualItemRect(cell).center();
    QHelpEvent hover(QEvent::ToolTip, at, results->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(results->viewport(), &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), long_url.url);
    QToolTip::hideText();
}

// Tab walks each page in reading order: every next control is on the same line further right, lower down, or in
// a column further right.
TEST_F(PageLayoutTest, TabFollowsTheReadingOrderOfEachPage)
{
    for (int index = 0; index < test::PageTour::PAGES.size(); ++index) {
        tour.show_page(index, test::PageTour::SIZES.front());
        QWidget* page = tour.window().content_area->currentWidget();
        std::vector<QWidget*> chain;
        for (QWidget* next = page->nextInFocusChain(); next != page; next = next->nextInFocusChain()) {
            if (!page->isAncestorOf(next))
                continue;
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(page) && next->isEnabled()
                && !next->focusProxy())
                chain.push_back(next);
        }
        const bool tool_page = (index >= 1 && index <= 4) || index == 7;
        EXPECT_GE(chain.size(), tool_page ? 3u : 0u) << test::PageTour::PAGES[index].toStdString();
        for (std::size_t i = 1; i < chain.size(); ++i) {
            const QRect before = global_rect(chain[i - 1]);
            const QRect after = global_rect(chain[i]);
            const bool same_line_or_lower = after.top() >= before.top() - 4
                && (after.top() >= before.bottom() - 4 || after.left() >= before.left());
            const bool next_column = after.left() >= before.right();
            EXPECT_TRUE(same_line_or_lower || next_column)
                << test::PageTour::PAGES[index].toStdString() << ": Tab goes from \""
                << chain[i - 1]->objectName().toStdString() << "\" to \"" << chain[i]->objectName().toStdString()
                << "\"";
        }
    }
}

TEST(StatusLabelTest, ShortensALongTextInTheMiddleInsteadOfWideningItsRow)
{
    StatusLabel label("Ready");
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    const QString long_text = "Checking https://" + QString(300, 'x') + "/end...";
    label.setText(long_text);
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    EXPECT_EQ(label.text(), long_text) << "the text itself stays whole";
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

// A few alert channels (all on loopback: the tour's monitors may alert) and their deliveries, for the screenshots.
void seed_alert_channels()
{
    const auto secrets = system_secret_store();
    ChannelStore store(engine(), *secrets);
    Channel phone;
    phone.kind = ChannelKind::ntfy;
    phone.name = QStringLiteral("Phone");
    phone.url = QStringLiteral("http://127.0.0.1:8090");
    phone.options[QStringLiteral("topic")] = QStringLiteral("home-lab");
    phone.events = {QStringLiteral("down"), QStringLiteral("up"), QStringLiteral("device-left")};
    phone = store.add(phone, {});
    Channel mail;
    mail.kind = ChannelKind::email;
    mail.name = QStringLiteral("Ops mailbox");
    mail.url = QStringLiteral("smtp://127.0.0.1:2525");
    mail.options = {{QStringLiteral("from"), QStringLiteral("orvane@lab.example")},
                    {QStringLiteral("to"), QStringLiteral("ops@lab.example")},
                    {QStringLiteral("user"), QStringLiteral("orvane")}};
    mail = store.add(mail, {{SECRET_TOKEN, QStringLiteral("tour-password")}});
    Channel automation;
    automation.kind = ChannelKind::webhook;
    automation.name = QStringLiteral("Home automation");
    automation.url = QStringLiteral("http://127.0.0.1:8123/api/webhook/orvane-tour");
    automation = store.add(automation, {});
    DeliveryLog log(engine());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const struct {
        const Channel& channel;
        qint64 minutes_ago;
        bool delivered;
        const char* title;
        const char* outcome;
    } deliveries[] = {
        {phone, 95, true, "Orvane test message", "ntfy: delivered"},
        {mail, 94, false, "Orvane test message", "e-mail: 535 authentication failed"},
        {mail, 90, true, "Orvane test message", "e-mail: delivered"},
        {phone, 42, true, "3 monitors down: router, nas, printer", "ntfy: delivered"},
        {automation, 42, true, "3 monitors down: router, nas, printer", "webhook: delivered"},
        {phone, 12, true, "router is up again", "ntfy: delivered"},
    };
    for (const auto& delivery : deliveries) {
        DeliveryRecord record;
        record.at_ms = now - delivery.minutes_ago * 60 * 1000;
        record.channel_id = delivery.channel.id;
        record.channel_name = delivery.channel.name;
        record.kind = delivery.channel.kind;
        record.delivered = delivery.delivered;
        record.title = QString::fromLatin1(delivery.title);
        record.outcome = QString::fromLatin1(delivery.outcome);
        log.append(record);
    }
}

// Run under a real display with ORVANE_SCREENSHOT_DIR set, this writes <page>-<width>x<height>.png of every page.
TEST_F(PageLayoutTest, ScreenshotsOfEveryPage)
{
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORVANE_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QSize& size : test::PageTour::SIZES) {
        for (int index = 0; index < test::PageTour::PAGES.size(); ++index) {
            tour.show_page(index, size);
            // The pointer rests in the navigation column's bottom margin, where it lights nothing up.
            QCursor::setPos(tour.window().mapToGlobal(QPoint(5, tour.window().height() - 5)));
            QTest::qWait(50);
            const QString file = QStringLiteral("%1/%2-%3x%4.png")
                                     .arg(folder, test::PageTour::PAGES[index])
                                     .arg(size.width())
                                     .arg(size.height());
            EXPECT_TRUE(tour.window().grab().save(file)) << file.toStdString();
        }
    }
    // The inventory's Changes view, a new device's change chosen.
    for (const QSize& size : test::PageTour::SIZES) {
        tour.show_page(3, size);
        auto* holdmere = static_cast<HoldmerePage*>(tour.window().holdmere_page);
        holdmere->show_changes();
        ASSERT_TRUE(QTest::qWaitFor([holdmere] { return !holdmere->changes_view->loading(); }, 10000));
        holdmere->changes_view->table->selectRow(3);
        QTest::qWait(50);
        EXPECT_TRUE(tour.window().grab().save(
            QStringLiteral("%1/holdmere-changes-%2x%3.png").arg(folder).arg(size.width()).arg(size.height())));
        holdmere->tabs->setCurrentIndex(0);
    }
    // A chooser's open list.
    tour.show_page(2, test::PageTour::SIZES.front());
    auto* preset = tour.window().sockwell_page->findChild<QComboBox*>("preset_combo");
    preset->showPopup();
    QTest::qWait(100);
    EXPECT_TRUE(preset->view()->window()->grab().save(folder + "/chooser-list.png"));
    preset->hidePopup();
    // A row's menu over the sweep's results, drawn where it opens (a menu is a window of its own).
    tour.show_page(1, test::PageTour::SIZES.front());
    auto* echolark = static_cast<EcholarkPage*>(tour.window().echolark_page);
    const std::unique_ptr<QMenu> menu(echolark->table_actions->menu_for_row(0));
    menu->ensurePolished();
    menu->adjustSize();
    QPixmap with_menu = tour.window().grab();
    {
        const QRect cell = echolark->table->visualItemRect(echolark->table->item(0, 2));
        QPainter painter(&with_menu);
        painter.drawPixmap(echolark->table->viewport()->mapTo(&tour.window(), cell.center()), menu->grab());
    }
    EXPECT_TRUE(with_menu.save(folder + "/row-menu.png"));
    // A sweep under way: its status line with the progress beside it.
    echolark->status_label->setText(QStringLiteral("Scanning 254 hosts..."));
    echolark->run_progress->start();
    echolark->run_progress->update_counts(118, 254, 9);
    QTest::qWait(50);
    EXPECT_TRUE(tour.window().grab().save(folder + "/echolark-sweep-running.png"));
    echolark->run_progress->finish();
    echolark->status_label->setText(QStringLiteral("Scan complete."));
    // Sentrova's editor and inventory chooser, each a dialog over the window.
    tour.show_page(7, test::PageTour::SIZES.front());
    auto* sentrova = static_cast<SentrovaPage*>(tour.window().sentrova_page);
    sentrova->monitor_table->selectRow(2);
    sentrova->btn_edit->click();
    auto* editor = sentrova->findChild<MonitorEditor*>();
    ASSERT_NE(editor, nullptr);
    QTest::qWait(100);
    EXPECT_TRUE(editor->grab().save(folder + "/sentrova-editor.png"));
    editor->reject();
    sentrova->btn_add_holdmere->click();
    auto* chooser = sentrova->findChild<HoldmereChooser*>();
    ASSERT_NE(chooser, nullptr);
    chooser->tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    QTest::qWait(100);
    EXPECT_TRUE(chooser->grab().save(folder + "/sentrova-add-from-holdmere.png"));
    chooser->reject();
    sentrova->btn_history->click();
    auto* history = sentrova->findChild<HistorySettings*>();
    ASSERT_NE(history, nullptr);
    QTest::qWait(100);
    EXPECT_TRUE(history->grab().save(folder + "/sentrova-history.png"));
    history->reject();
    // The alert channels and their delivery log over the window at both sizes, and a channel's form.
    seed_alert_channels();
    for (const QSize& size : test::PageTour::SIZES) {
        tour.show_page(7, size);
        sentrova->btn_notifications->click();
        auto* notifications = sentrova->findChild<NotificationsDialog*>();
        ASSERT_NE(notifications, nullptr);
        notifications->resize(std::min(960, size.width() - 140), std::min(640, size.height() - 110));
        notifications->channel_table->selectRow(0);
        QTest::qWait(100);
        QPixmap shot = tour.window().grab();
        {
            const QPixmap dialog = notifications->grab();
            QPainter painter(&shot);
            const QRect frame((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2,
                              dialog.width(), dialog.height());
            painter.drawPixmap(frame.topLeft(), dialog);
            // Where the window manager would draw the dialog's frame.
            painter.setPen(QColor(QString::fromLatin1(style::ACCENT)));
            painter.drawRect(frame.adjusted(-1, -1, 0, 0));
        }
        EXPECT_TRUE(shot.save(QStringLiteral("%1/sentrova-notifications-%2x%3.png")
                                  .arg(folder).arg(size.width()).arg(size.height())));
        if (size == test::PageTour::SIZES.front()) {
            notifications->btn_edit_channel->click();
            auto* form = notifications->findChild<ChannelDialog*>();
            ASSERT_NE(form, nullptr);
            QTest::qWait(100);
            EXPECT_TRUE(form->grab().save(folder + "/sentrova-channel-form.png"));
            form->reject();
        }
        notifications->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The save dialog of an export over the window (Qt's own, where the desktop offers none).
    const std::unique_ptr<QFileDialog> save = SaveDialog::make_dialog(&tour.window(), "Export", QDir::home().filePath("holdmere-inventory.csv"));
    save->setOption(QFileDialog::DontUseNativeDialog);
    save->resize(760, 480);
    save->show();
    QTest::qWait(150);
    EXPECT_TRUE(save->grab().save(folder + "/save-dialog.png"));
    save->reject();
    // A message box as the user sees it over the window.
    const auto box = MessageBox::make_box(&tour.window(), MessageBox::Kind::question, "Unsaved Changes",
                                          "The device you are editing has unsaved changes.\n\n"
                                          "Save them before you go on?");
    box->show();
    QTest::qWait(100);
    EXPECT_TRUE(box->grab().save(folder + "/message-box.png"));
}

} // namespace
} // namespace orvane
