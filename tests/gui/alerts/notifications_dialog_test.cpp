#include "app/gui/alerts/notifications_dialog.h"

#include "app/gui/alerts/channel_dialog.h"
#include "app/modules/alerts/channel_store.h"
#include "app/modules/alerts/secret_store.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/table_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace orvane {
namespace {

constexpr const char* TOKEN = "tk_window_secret_3c9d";

class NotificationsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { dialog = std::make_unique<NotificationsDialog>(); }

    // The channel form a click opened (it is the dialog's child until it closes).
    ChannelDialog* form_after(QPushButton* button)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        button->click();
        const QList<ChannelDialog*> forms = dialog->findChildren<ChannelDialog*>();
        return forms.isEmpty() ? nullptr : forms.back();
    }

    template <class Widget>
    static Widget* child(QWidget* parent, const char* name)
    {
        return parent->findChild<Widget*>(QString::fromLatin1(name));
    }

    static void fill(ChannelDialog* form, const char* field, const QString& text)
    {
        auto* input = child<QLineEdit>(form, field);
        ASSERT_NE(input, nullptr) << field;
        input->setText(text);
    }

    static void choose_kind(ChannelDialog* form, const QString& title)
    {
        auto* kind = child<QComboBox>(form, "kind_combo");
        kind->setCurrentIndex(kind->findText(title));
        ASSERT_GE(kind->currentIndex(), 0) << title.toStdString();
    }

    void select_channel(int row) { dialog->channel_table->selectRow(row); }

    std::vector<Channel> stored()
    {
        auto secrets = system_secret_store();
        return ChannelStore(engine(), *secrets).channels();
    }

    ChannelSecrets stored_secrets(qint64 id)
    {
        auto secrets = system_secret_store();
        return ChannelStore(engine(), *secrets).secrets(id);
    }

    test::TempInventory inventory;
    std::unique_ptr<NotificationsDialog> dialog;
};

TEST_F(NotificationsDialogTest, AddAndEditAChannelWithoutEverShowingItsSecret)
{
    ChannelDialog* form = form_after(dialog->btn_add_channel);
    ASSERT_NE(form, nullptr);
    choose_kind(form, QStringLiteral("Gotify"));
    // Only the fields of the kind are shown.
    EXPECT_FALSE(child<QLineEdit>(form, "topic_input")->isVisibleTo(form));
    EXPECT_TRUE(form->token_input->isVisibleTo(form));
    EXPECT_EQ(form->token_input->echoMode(), QLineEdit::Password);
    fill(form, "name_input", QStringLiteral("phone"));
    fill(form, "url_input", QStringLiteral("https://gotify.lab.example"));
    fill(form, "token_input", QString::fromLatin1(TOKEN));
    child<QCheckBox>(form, "event_up")->setChecked(false);
    form->btn_save->click();
    ASSERT_TRUE(form->saved());

    ASSERT_EQ(dialog->channel_table->rowCount(), 1);
    EXPECT_EQ(test::column_texts(*dialog->channel_table, 0), QStringList{QStringLiteral("phone")});
    EXPECT_EQ(dialog->channel_table->item(0, 2)->text(), "https://gotify.lab.example");
    EXPECT_EQ(stored().at(0).events,
        (QStringList{"down", "certificate", "new-device", "device-left", "device-back"}));

    select_channel(0);
    form = form_after(dialog->btn_edit_channel);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->kind_combo->isEnabled());
    EXPECT_TRUE(form->token_input->text().isEmpty());
    EXPECT_EQ(form->token_input->placeholderText(), "(saved)");
    EXPECT_FALSE(child<QCheckBox>(form, "event_up")->isChecked());
    child<QCheckBox>(form, "event_up")->setChecked(true);
    fill(form, "name_input", QStringLiteral("pager"));
    form->btn_save->click();
    ASSERT_TRUE(form->saved());
    EXPECT_EQ(dialog->channel_table->item(0, 0)->text(), "pager");
    EXPECT_EQ(dialog->channel_table->item(0, 3)->text(), "Every alert");
    EXPECT_EQ(stored_secrets(stored().at(0).id).at(SECRET_TOKEN), TOKEN);

    // A chat webhook's address is its secret: an edit shows it as saved and keeps it.
    form = form_after(dialog->btn_add_channel);
    choose_kind(form, QStringLiteral("Discord"));
    EXPECT_FALSE(form->token_input->isVisibleTo(form));
    EXPECT_EQ(form->url_input->echoMode(), QLineEdit::Password);
    fill(form, "url_input", QStringLiteral("https://discord.example/api/webhooks/1/hook_secret_77"));
    form->btn_save->click();
    ASSERT_TRUE(form->saved());
    select_channel(1);
    form = form_after(dialog->btn_edit_channel);
    EXPECT_TRUE(form->url_input->text().isEmpty());
    EXPECT_EQ(form->url_input->placeholderText(), "(saved)");
    form->btn_save->click();
    ASSERT_TRUE(form->saved());
    EXPECT_EQ(stored_secrets(stored().at(1).id).at(SECRET_URL), "https://discord.example/api/webhooks/1/hook_secret_77");
    for (int row = 0; row < dialog->channel_table->rowCount(); ++row) {
        for (int column = 0; column < dialog->channel_table->columnCount(); ++column) {
            const QString text = dialog->channel_table->item(row, column)->text();
            EXPECT_FALSE(text.contains(QLatin1String("hook_secret")) || text.contains(QLatin1String(TOKEN)));
        }
    }
}

TEST_F(NotificationsDialogTest, BadInputIsRefusedWithItsReasonAndStoresNothing)
{
    struct Case {
        const char* what;
        QString kind;
        std::vector<std::pair<const char*, QString>> fields;
        QString message;
    };
    const Case cases[] = {
        {"invalid URL", QStringLiteral("ntfy"), {{"url_input", "ntfy dot sh"}, {"topic_input", "lab"}},
            QStringLiteral("The URL must be an http or https address with a host, e.g. https://ntfy.example.net.")},
        {"missing token", QStringLiteral("Gotify"), {{"url_input", "https://gotify.lab.example"}},
            QStringLiteral("Fill in \u201cApp token\u201d.")},
        {"missing URL", QStringLiteral("Slack"), {}, QStringLiteral("Fill in \u201cWebhook URL\u201d.")},
        {"missing topic", QStringLiteral("ntfy"), {{"url_input", "https://ntfy.lab.example"}},
            QStringLiteral("Fill in \u201cTopic\u201d.")},
        {"password without user", QStringLiteral("E-mail (SMTP)"),
            {{"url_input", "smtp://mail.lab.example"}, {"from_input", "a@lab.example"}, {"to_input", "b@lab.example"},
                {"token_input", "pw"}},
            QStringLiteral("A password goes with a user: fill in \u201cUser\u201d.")},
        {"bad mailbox", QStringLiteral("E-mail (SMTP)"),
            {{"url_input", "smtp://mail.lab.example"}, {"from_input", "a@lab.example"}, {"to_input", "nobody"}},
            QStringLiteral("Not an e-mail address: nobody")},
        {"no event kind", QStringLiteral("ntfy"), {{"url_input", "https://ntfy.lab.example"}, {"topic_input", "lab"}},
            QStringLiteral("Choose at least one kind of alert to send.")},
    };
    for (const Case& c : cases) {
        test::MessageBoxRecorder boxes;
        ChannelDialog* form = form_after(dialog->btn_add_channel);
        ASSERT_NE(form, nullptr);
        choose_kind(form, c.kind);
        for (const auto& [field, text] : c.fields)
            fill(form, field, text);
        if (QLatin1String(c.what) == QLatin1String("no event kind")) {
            for (const auto& [event, check] : form->event_checks)
                check->setChecked(false);
        }
        form->btn_save->click();
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.what;
        EXPECT_EQ(boxes.boxes().at(0).kind, MessageBox::Kind::warning);
        EXPECT_EQ(boxes.boxes().at(0).text, c.message) << c.what;
        EXPECT_FALSE(form->saved());
        EXPECT_TRUE(form->isVisible()) << c.what;
        form->reject();
    }
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(dialog->channel_table->rowCount(), 0);
}

TEST_F(NotificationsDialogTest, RemoveAsksFirstAndTheTestsOutcomeIsShownAndLogged)
{
    test::LoopbackServer server([](const test::TestHttpRequest& request) {
        return test::http_response(request, request.header("X-Gotify-Key") == TOKEN ? 200 : 401, "Done");
    });
    {
        auto secrets = system_secret_store();
        ChannelStore store(engine(), *secrets);
        for (const char* token : {TOKEN, "stale"}) {
            Channel channel;
            channel.kind = ChannelKind::gotify;
            channel.url = server.url("");
            channel.name = QString::fromLatin1(token == TOKEN ? "home" : "old");
            store.add(channel, {{SECRET_TOKEN, QString::fromLatin1(token)}});
        }
    }
    dialog->refresh();
    ASSERT_EQ(dialog->channel_table->rowCount(), 2);
    EXPECT_FALSE(dialog->btn_test_channel->isEnabled());

    QSignalSpy finished(dialog.get(), &NotificationsDialog::test_finished);
    select_channel(0);
    dialog->btn_test_channel->click();
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), true);
    EXPECT_EQ(dialog->test_label->text(), "Gotify: delivered");
    select_channel(1);
    dialog->btn_test_channel->click();
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(finished.at(1).at(0).toBool(), false);
    EXPECT_EQ(dialog->test_label->text(), "Gotify: HTTP 401");
    // The log, newest first.
    EXPECT_EQ(test::column_texts(*dialog->log_table, 1), (QStringList{"old", "home"}));
    EXPECT_EQ(test::column_texts(*dialog->log_table, 3), (QStringList{"Gotify: HTTP 401", "Gotify: delivered"}));

    test::MessageBoxRecorder boxes;
    boxes.answer_next(MessageBox::Answer::stay);
    select_channel(1);
    dialog->btn_remove_channel->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes().at(0).kind, MessageBox::Kind::confirmation);
    EXPECT_TRUE(boxes.boxes().at(0).text.contains(QStringLiteral("\u201cold\u201d")));
    EXPECT_EQ(stored().size(), 2u);
    boxes.answer_next(MessageBox::Answer::ok);
    dialog->btn_remove_channel->click();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored().at(0).name, "home");
    EXPECT_EQ(test::column_texts(*dialog->channel_table, 0), QStringList{QStringLiteral("home")});
}

} // namespace
} // namespace orvane
