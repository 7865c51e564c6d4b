#include "app/gui/alerts/channel_dialog.h"

#include "app/core/logger.h"
#include "app/gui/sentrova/monitor_editor.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/wheel_guard.h"
#include "app/modules/alerts/channel_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orvane {

namespace {

const QString SAVED = QStringLiteral("(saved)");

// How the form names each kind and the fields it needs.
struct KindWords {
    ChannelKind kind;
    QString title;
    QString url_caption;
    QString url_hint;
    QString token_caption; // empty: the kind takes no token
};

const std::vector<KindWords>& kind_words()
{
    static const std::vector<KindWords> words = {
        {ChannelKind::ntfy, QStringLiteral("ntfy"), QStringLiteral("Server"), QStringLiteral("e.g. https://ntfy.sh"),
         QStringLiteral("Token (optional)")},
        {ChannelKind::gotify, QStringLiteral("Gotify"), QStringLiteral("Server"),
         QStringLiteral("e.g. https://gotify.example.net"), QStringLiteral("App token")},
        {ChannelKind::webhook, QStringLiteral("Webhook (JSON POST)"), QStringLiteral("Webhook URL"),
         QStringLiteral("https://\u2026"), QStringLiteral("Signing secret (optional)")},
        {ChannelKind::email, QStringLiteral("E-mail (SMTP)"), QStringLiteral("SMTP server"),
         QStringLiteral("smtp://HOST (STARTTLS, 587) or smtps://HOST (TLS, 465)"), QStringLiteral("Password")},
        {ChannelKind::discord, QStringLiteral("Discord"), QStringLiteral("Webhook URL"),
         QStringLiteral("https://discord.com/api/webhooks/\u2026"), {}},
        {ChannelKind::slack, QStringLiteral("Slack"), QStringLiteral("Webhook URL"),
         QStringLiteral("https://hooks.slack.com/services/\u2026"), {}},
        {ChannelKind::teams, QStringLiteral("Microsoft Teams"), QStringLiteral("Webhook URL"),
         QStringLiteral("https://\u2026"), {}},
        {ChannelKind::matrix, QStringLiteral("Matrix"), QStringLiteral("Homeserver"),
         QStringLiteral("e.g. https://matrix.example.net"), QStringLiteral("Access token")},
        {ChannelKind::telegram, QStringLiteral("Telegram"), QStringLiteral("API server"),
         QStringLiteral("https://api.telegram.org unless given"), QStringLiteral("Bot token")},
    };
    return words;
}

const KindWords& words_of(ChannelKind kind)
{
    for (const KindWords& words : kind_words()) {
        if (words.kind == kind)
            return words;
    }
    return kind_words().front();
}

struct OptionWords {
    QString name;
    QString caption;
    QString hint;
};

const OptionWords OPTION_WORDS[] = {
    {QStringLiteral("topic"), QStringLiteral("Topic"), QStringLiteral("e.g. my-lab")},
    {QStringLiteral("room"), QStringLiteral("Room ID"), QStringLiteral("e.g. !abc123:matrix.example.net")},
    {QStringLiteral("chat"), QStringLiteral("Chat ID"), QStringLiteral("e.g. 123456789")},
    {QStringLiteral("from"), QStringLiteral("From"), QStringLiteral("e.g. orvane@example.net")},
    {QStringLiteral("to"), QStringLiteral("To"), QStringLiteral("one address, or several separated by commas")},
    {QStringLiteral("user"), QStringLiteral("User"), QStringLiteral("the SMTP login, if the server asks for one")},
};

QString event_caption(const QString& event)
{
    static const std::map<QString, QString> captions = {
        {QStringLiteral("down"), QStringLiteral("Monitor down")},
        {QStringLiteral("up"), QStringLiteral("Monitor up again")},
        {QStringLiteral("certificate"), QStringLiteral("Certificate expiring")},
        {QStringLiteral("new-device"), QStringLiteral("New device")},
        {QStringLiteral("device-left"), QStringLiteral("Device offline")},
        {QStringLiteral("device-back"), QStringLiteral("Device back")},
    };
    const auto found = captions.find(event);
    return found == captions.end() ? event : found->second;
}

QString filled(const QString& caption)
{
    return QStringLiteral("Fill in \u201c%1\u201d.").arg(caption);
}

} // namespace

ChannelDialog::ChannelDialog(ChannelStore& store, const std::optional<Channel>& existing, QWidget* parent)
    : QDialog(parent), store_(store), existing_(existing)
{
    setObjectName(QStringLiteral("channel_dialog"));
    setWindowTitle(existing ? QStringLiteral("Edit Channel") : QStringLiteral("Add Channel"));

    kind_combo = new QComboBox;
    kind_combo->setObjectName(QStringLiteral("kind_combo"));
    for (const KindWords& words : kind_words())
        kind_combo->addItem(words.title, static_cast<int>(words.kind));
    kind_combo->setStyleSheet(style::input_field(style::InputWidget::combo_box, QStringLiteral("5px")));
    guard_against_wheel(kind_combo);
    const auto line_edit = [](const QString& object_name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(object_name);
        edit->setStyleSheet(
            style::input_field(style::InputWidget::line_edit, QStringLiteral("5px"), QStringLiteral("340px")));
        return edit;
    };
    name_input = line_edit(QStringLiteral("name_input"));
    name_input->setPlaceholderText(QStringLiteral("e.g. phone (the kind's name unless given)"));
    url_input = line_edit(QStringLiteral("url_input"));
    token_input = line_edit(QStringLiteral("token_input"));
    token_input->setEchoMode(QLineEdit::Password);

    form_ = lay_out_dialog(this, btn_save, btn_cancel);
    add_dialog_row(form_, QStringLiteral("Kind:"), kind_combo);
    add_dialog_row(form_, QStringLiteral("Name:"), name_input);
    add_dialog_row(form_, QString(), url_input);
    url_caption_ = qobject_cast<QLabel*>(form_->labelForField(url_input));
    for (const OptionWords& option : OPTION_WORDS) {
        QLineEdit* input = line_edit(option.name + QStringLiteral("_input"));
        input->setPlaceholderText(option.hint);
        option_inputs[option.name] = input;
        add_dialog_row(form_, option.caption + QLatin1Char(':'), input);
    }
    add_dialog_row(form_, QString(), token_input);
    token_caption_ = qobject_cast<QLabel*>(form_->labelForField(token_input));

    auto* events = new QWidget;
    events->setObjectName(QStringLiteral("events_box"));
    auto* events_layout = new QGridLayout(events);
    events_layout->setContentsMargins(0, 0, 0, 0);
    int slot = 0;
    for (const QString& event : alert_event_kinds()) {
        QCheckBox* check = style::make_check_box(event_caption(event), ("event_" + event.toStdString()).c_str());
        check->setChecked(true);
        event_checks[event] = check;
        events_layout->addWidget(check, slot % 3, slot / 3);
        ++slot;
    }
    add_dialog_row(form_, QStringLiteral("Sends:"), events);

    if (existing) {
        kind_combo->setCurrentIndex(kind_combo->findData(static_cast<int>(existing->kind)));
        // A channel's kind stays: another kind needs other settings and secrets.
        kind_combo->setEnabled(false);
        name_input->setText(existing->name);
        if (!kind_info(existing->kind).url_is_secret)
            url_input->setText(existing->url);
        for (const auto& [name, value] : existing->options) {
            if (const auto input = option_inputs.find(name); input != option_inputs.end())
                input->second->setText(value);
        }
        for (const auto& [event, check] : event_checks)
            check->setChecked(existing->events.isEmpty() || existing->events.contains(event));
        try {
            token_saved_ = store_.secrets(existing->id).count(SECRET_TOKEN) > 0;
        } catch (const std::exception& e) {
            LOG_ERROR("Failed to read the secrets of channel {}: {}", existing->id, e.what());
        }
    }
    on_kind_changed();
    connect(kind_combo, &QComboBox::currentIndexChanged, this, &ChannelDialog::on_kind_changed);
    connect(btn_save, &QPushButton::clicked, this, &ChannelDialog::save);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ChannelKind ChannelDialog::kind() const
{
    return static_cast<ChannelKind>(kind_combo->currentData().toInt());
}

void ChannelDialog::on_kind_changed()
{
    const ChannelKindInfo& info = kind_info(kind());
    const KindWords& words = words_of(kind());
    url_caption_->setText(words.url_caption + QLatin1Char(':'));
    url_input->setEchoMode(info.url_is_secret ? QLineEdit::Password : QLineEdit::Normal);
    const bool url_saved = existing_ && info.url_is_secret;
    url_input->setPlaceholderText(url_saved ? SAVED : words.url_hint);
    for (const auto& [name, input] : option_inputs)
        form_->setRowVisible(input, info.required_options.contains(name) || info.optional_options.contains(name));
    form_->setRowVisible(token_input, info.token_allowed);
    token_caption_->setText(words.token_caption + QLatin1Char(':'));
    token_input->setPlaceholderText(token_saved_ ? SAVED : QString());
    adjustSize();
}

QString ChannelDialog::missing_field() const
{
    const ChannelKindInfo& info = kind_info(kind());
    const KindWords& words = words_of(kind());
    const bool url_kept = existing_ && info.url_is_secret;
    if (url_input->text().trimmed().isEmpty() && info.default_url.isEmpty() && !url_kept)
        return filled(words.url_caption);
    for (const OptionWords& option : OPTION_WORDS) {
        if (info.required_options.contains(option.name) && option_inputs.at(option.name)->text().trimmed().isEmpty())
            return filled(option.caption);
    }
    if (info.token_required && token_input->text().isEmpty() && !token_saved_)
        return filled(words.token_caption);
    const bool password = !token_input->text().isEmpty() || token_saved_;
    if (kind() == ChannelKind::email && password && option_inputs.at(QStringLiteral("user"))->text().trimmed().isEmpty())
        return QStringLiteral("A password goes with a user: fill in \u201cUser\u201d.");
    const bool any_event = std::any_of(event_checks.begin(), event_checks.end(),
        [](const auto& entry) { return entry.second->isChecked(); });
    if (!any_event)
        return QStringLiteral("Choose at least one kind of alert to send.");
    return {};
}

void ChannelDialog::save()
{
    const QString title = QStringLiteral("Cannot Save Channel");
    if (const QString missing = missing_field(); !missing.isEmpty()) {
        MessageBox::warning(this, title, missing);
        return;
    }
    const ChannelKindInfo& info = kind_info(kind());
    Channel channel = existing_.value_or(Channel{});
    channel.kind = kind();
    channel.name = name_input->text();
    channel.url = url_input->text();
    if (existing_ && info.url_is_secret && channel.url.trimmed().isEmpty())
        channel.url = existing_->url; // the shown form: the store keeps the saved address
    channel.options.clear();
    for (const auto& [name, input] : option_inputs) {
        if (form_->isRowVisible(input))
            channel.options[name] = input->text();
    }
    channel.events.clear();
    for (const QString& event : alert_event_kinds()) {
        if (event_checks.at(event)->isChecked())
            channel.events << event;
    }
    if (channel.events.size() == alert_event_kinds().size())
        channel.events.clear(); // every kind, including kinds added later
    ChannelSecrets secrets;
    if (!token_input->text().isEmpty())
        secrets[SECRET_TOKEN] = token_input->text();
    try {
        saved_ = existing_ ? store_.update(channel, secrets) : store_.add(channel, secrets);
    } catch (const ChannelError& e) {
        MessageBox::warning(this, title, QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to save an alert channel: {}", e.what());
        MessageBox::warning(this, title, QStringLiteral("The channel could not be saved: ") + QString::fromUtf8(e.what()));
        return;
    }
    accept();
}

} // namespace orvane
