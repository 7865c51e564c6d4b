#include "app/gui/holdmere/details_panel.h"

#include "app/core/text.h"
#include "app/gui/bulwarx/device_findings.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/wheel_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace orvane {

namespace {

const QString TITLE_SHEET =
    QStringLiteral("color: #cdd6f4; font-size: 16px; font-weight: bold; padding-bottom: 10px; border: none;");
const QString INFO_SHEET = QStringLiteral("color: #a6adc8; font-size: 13px; border: none;");
const QString FIELD_LOOK = QStringLiteral(
    "background-color: #181825; color: #cdd6f4; border: 1px solid #313244; padding: 5px; border-radius: 4px;");

// The fields' shared look for one field type, with the focus border that every other input has, and the theme's
// scroll bars and drop-down list.
QString field_sheet(const QString& type)
{
    QString sheet = type + QStringLiteral(" { ") + FIELD_LOOK + QStringLiteral(" }\n") + type
        + QStringLiteral(":focus { border: 1px solid #89b4fa; }\n") + style::scroll_bars();
    if (type == QLatin1String("QComboBox"))
        sheet += QStringLiteral("\nQComboBox QAbstractItemView { background-color: #1e1e2e; color: #cdd6f4; "
                                "selection-background-color: #313244; }\n")
            + style::combo_list();
    return sheet;
}
const QString SECTION_SHEET =
    QStringLiteral("color: #cdd6f4; font-size: 14px; font-weight: bold; padding-bottom: 5px; border: none;");
const QString WEB_SECTION_SHEET = QStringLiteral(
    "color: #cdd6f4; font-size: 14px; font-weight: bold; padding-top: 10px; padding-bottom: 5px; border: none;");
// The theme's secondary text: the muted grey does not reach a readable contrast on the panel.
const QString HINT_SHEET = QStringLiteral("color: #a6adc8; font-style: italic; border: none;");

QLabel* plain_label(const QString& text, const QString& sheet, const QString& object_name = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(sheet);
    if (!object_name.isEmpty())
        label->setObjectName(object_name);
    return label;
}

// Captions are markup; the value is escaped so that a name or note holding "<" or "&" shows as typed.
QString info_text(const QString& caption, const QString& value)
{
    return QStringLiteral("<b>%1:</b> %2").arg(caption, value.toHtmlEscaped());
}

QTableWidget* compact_table(const QStringList& headers, const QList<int>& stretched, const QString& object_name)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(object_name);
    table->setHorizontalHeaderLabels(headers);
    style::apply_compact_table(table);
    for (int column = 0; column < headers.size(); ++column) {
        table->horizontalHeader()->setSectionResizeMode(
            column, stretched.contains(column) ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    keep_columns_readable(table);
    table->hide();
    return table;
}

} // namespace

HoldmereDetailsPanel::HoldmereDetailsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("details_panel"));
    setStyleSheet(style::details_panel(QString::fromLatin1(style::SURFACE), QStringLiteral("4px")));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plain_label(QStringLiteral("Device Details & Edit"), TITLE_SHEET));
    add_info_labels(layout);
    layout->addSpacing(10);
    add_edit_fields(layout);
    layout->addSpacing(15);
    add_sub_tables(layout);
    // Lines stay at the top; a stretch rather than a top alignment lets each wrapped line take its full height.
    layout->addStretch(1);
}

void HoldmereDetailsPanel::add_info_labels(QVBoxLayout* layout)
{
    const auto make = [layout](const QString& caption, const QString& object_name) {
        auto* label = new QLabel(caption + QStringLiteral(": ") + DASH);
        label->setObjectName(object_name);
        label->setProperty("caption", caption);
        label->setTextFormat(Qt::RichText);
        label->setStyleSheet(INFO_SHEET);
        label->setWordWrap(true);
        layout->addWidget(label);
        return label;
    };
    ip_label = make(QStringLiteral("IP Address"), QStringLiteral("ip_label"));
    mac_label = make(QStringLiteral("MAC Address"), QStringLiteral("mac_label"));
    vendor_label = make(QStringLiteral("Vendor"), QStringLiteral("vendor_label"));
    hostname_label = make(QStringLiteral("Detected Hostname"), QStringLiteral("hostname_label"));
    source_label = make(QStringLiteral("Discovery Source"), QStringLiteral("source_label"));
    confidence_label = make(QStringLiteral("Confidence"), QStringLiteral("confidence_label"));
    first_seen_label = make(QStringLiteral("First Seen"), QStringLiteral("first_seen_label"));
    last_seen_label = make(QStringLiteral("Last Seen"), QStringLiteral("last_seen_label"));

    const auto flag = [this, layout](const QString& text, const QString& object_name, const QString& tip) {
        QCheckBox* check = style::make_check_box(text, object_name);
        check->setToolTip(tip);
        check->setEnabled(false);
        layout->addWidget(check);
        connect(check, &QCheckBox::clicked, this,
                [this] { Q_EMIT watch_flags_changed(known_check->isChecked(), alert_offline_check->isChecked()); });
        return check;
    };
    known_check = flag(QStringLiteral("Known"), QStringLiteral("known_check"),
                       QStringLiteral("A trusted device: a watched network raises no new-device alert for it"));
    alert_offline_check = flag(QStringLiteral("Alert when offline"), QStringLiteral("alert_offline_check"),
                               QStringLiteral("Notify when a watched network no longer sees the device, and when it "
                                              "comes back"));
}

void HoldmereDetailsPanel::add_edit_fields(QVBoxLayout* layout)
{
    const QString caption_sheet = style::caption(true);

    layout->addWidget(plain_label(QStringLiteral("Custom Name:"), caption_sheet));
    name_input = new QLineEdit;
    name_input->setObjectName(QStringLiteral("name_input"));
    name_input->setStyleSheet(field_sheet(QStringLiteral("QLineEdit")));
    layout->addWidget(name_input);

    layout->addWidget(plain_label(QStringLiteral("Device Type:"), caption_sheet));
    type_combo = new QComboBox;
    type_combo->setObjectName(QStringLiteral("type_combo"));
    type_combo->setEditable(false);
    type_combo->addItems(DEVICE_TYPES);
    type_combo->setStyleSheet(field_sheet(QStringLiteral("QComboBox")));
    guard_against_wheel(type_combo);
    layout->addWidget(type_combo);

    layout->addWidget(plain_label(QStringLiteral("Tags (comma separated):"), caption_sheet));
    tags_input = new QLineEdit;
    tags_input->setObjectName(QStringLiteral("tags_input"));
    tags_input->setStyleSheet(field_sheet(QStringLiteral("QLineEdit")));
    layout->addWidget(tags_input);

    layout->addWidget(plain_label(QStringLiteral("Notes:"), caption_sheet));
    notes_input = new QPlainTextEdit;
    notes_input->setObjectName(QStringLiteral("notes_input"));
    notes_input->setMaximumHeight(80);
    notes_input->setStyleSheet(field_sheet(QStringLiteral("QPlainTextEdit")));
    // Tab moves on to the save button rather than typing a tab into the notes.
    notes_input->setTabChangesFocus(true);
    layout->addWidget(notes_input);

    btn_save = new QPushButton(QStringLiteral("Save Changes"));
    btn_save->setObjectName(QStringLiteral("btn_save"));
    btn_save->setStyleSheet(style::save_button(QStringLiteral("8px")));
    btn_save->setEnabled(false);
    btn_save->setToolTip(QStringLiteral("Save the name, type, tags and notes (Enter in the name or tags)"));
    layout->addWidget(btn_save);

    // "Save Changes" is on while the fields differ from what is stored.
    connect(name_input, &QLineEdit::textChanged, this, &HoldmereDetailsPanel::update_save_button);
    connect(type_combo, &QComboBox::currentTextChanged, this, &HoldmereDetailsPanel::update_save_button);
    connect(tags_input, &QLineEdit::textChanged, this, &HoldmereDetailsPanel::update_save_button);
    connect(notes_input, &QPlainTextEdit::textChanged, this, &HoldmereDetailsPanel::update_save_button);
}

void HoldmereDetailsPanel::update_save_button()
{
    btn_save->setEnabled(device_shown_ && has_unsaved_edits());
}

void HoldmereDetailsPanel::add_sub_tables(QVBoxLayout* layout)
{
    layout->addWidget(plain_label(QStringLiteral("Open Services"), SECTION_SHEET));
    services_empty_label =
        plain_label(QStringLiteral("No services saved yet."), HINT_SHEET, QStringLiteral("services_empty_label"));
    layout->addWidget(services_empty_label);
    services_table = compact_table({QStringLiteral("Port"), QStringLiteral("Protocol"), QStringLiteral("Service"),
                                    QStringLiteral("State"), QStringLiteral("Last Seen")},
                                   {2}, QStringLiteral("services_table"));
    layout->addWidget(services_table);

    layout->addWidget(plain_label(QStringLiteral("Web Metadata"), WEB_SECTION_SHEET));
    web_empty_label = plain_label(QStringLiteral("No web metadata saved yet. Run Pagethrum and save results."),
                                  HINT_SHEET, QStringLiteral("web_empty_label"));
    layout->addWidget(web_empty_label);
    web_table = compact_table({QStringLiteral("URL"), QStringLiteral("Status"), QStringLiteral("HTTP Code"),
                               QStringLiteral("Title"), QStringLiteral("Server"), QStringLiteral("SSL Expiry"),
                               QStringLiteral("Last Checked")},
                              {0, 3}, QStringLiteral("web_table"));
    layout->addWidget(web_table);

    findings_section = new DeviceFindingsSection;
    layout->addWidget(findings_section);
}

void HoldmereDetailsPanel::show_device(const Row& row)
{
    const auto extra = [&row](const char* key) { return row.extra.value(QString::fromLatin1(key)).toString(); };
    ip_label->setText(info_text(QStringLiteral("IP Address"), row.ip_address));
    mac_label->setText(info_text(QStringLiteral("MAC Address"), row.mac_address));
    vendor_label->setText(info_text(QStringLiteral("Vendor"), row.vendor));
    hostname_label->setText(info_text(QStringLiteral("Detected Hostname"), extra("detected_hostname")));
    source_label->setText(info_text(QStringLiteral("Discovery Source"), extra("discovery_source")));
    confidence_label->setText(info_text(QStringLiteral("Confidence"), extra("confidence")));
    // The words, with the stored time beside them when they say something else.
    const auto seen = [](const QString& words, const QString& stored) -> QString {
        if (words.isEmpty())
            return stored;
        if (stored.isEmpty() || stored == words)
            return words;
        return words + QStringLiteral(" (") + stored + QLatin1Char(')');
    };
    first_seen_label->setText(
        info_text(QStringLiteral("First Seen"), seen(extra("first_seen_words"), extra("first_seen"))));
    last_seen_label->setText(info_text(QStringLiteral("Last Seen"), seen(row.last_seen, extra("last_seen_time"))));

    for (auto [check, key] : {std::pair(known_check, "known"), std::pair(alert_offline_check, "alert_offline")}) {
        check->setEnabled(true);
        check->setChecked(row.extra.value(QString::fromLatin1(key)).toBool());
    }

    const int type_index = type_combo->findText(row.device_type, Qt::MatchExactly | Qt::MatchCaseSensitive);
    device_shown_ = true;
    set_edits({row.name == DASH ? QString() : row.name, DEVICE_TYPES.at(type_index >= 0 ? type_index : 0),
               extra("tags"), extra("notes")});
}

void HoldmereDetailsPanel::clear_device()
{
    for (QLabel* label : {ip_label, mac_label, vendor_label, hostname_label, source_label, confidence_label,
                          first_seen_label, last_seen_label}) {
        label->setText(label->property("caption").toString() + QStringLiteral(": ") + DASH);
        label->setToolTip({});
    }
    for (QCheckBox* check : {known_check, alert_offline_check}) {
        check->setChecked(false);
        check->setEnabled(false);
    }
    device_shown_ = false;
    set_edits({QString(), DEVICE_TYPES.first(), QString(), QString()});
    show_services({});
    show_web_services({});
    findings_section->show_findings({});
}

HoldmereDetailsPanel::Edits HoldmereDetailsPanel::edits() const
{
    return {name_input->text(), type_combo->currentText(), tags_input->text(), notes_input->toPlainText()};
}

bool HoldmereDetailsPanel::has_unsaved_edits() const
{
    return edits() != shown_edits_;
}

void HoldmereDetailsPanel::revert_edits()
{
    set_edits(shown_edits_);
}

void HoldmereDetailsPanel::set_edits(const Edits& edits)
{
    name_input->setText(edits.name);
    type_combo->setCurrentText(edits.device_type);
    tags_input->setText(edits.tags);
    notes_input->setPlainText(edits.notes);
    shown_edits_ = this->edits();
    update_save_button();
}

void HoldmereDetailsPanel::show_services(const std::vector<std::shared_ptr<OpenPort>>& ports)
{
    if (ports.empty()) {
        services_table->hide();
        services_empty_label->show();
        return;
    }
    services_empty_label->hide();
    services_table->show();
    services_table->setRowCount(0);
    services_table->setRowCount(static_cast<int>(ports.size()));
    for (int row = 0; row < services_table->rowCount(); ++row) {
        const OpenPort& port = *ports[static_cast<std::size_t>(row)];
        services_table->setItem(row, 0, table_cell(port.port ? QString::number(*port.port) : QString()));
        services_table->setItem(row, 1, table_cell(text_of(port.protocol)));
        services_table->setItem(row, 2, table_cell(text_of(port.service_guess)));
        services_table->setItem(row, 3, table_cell(text_of(port.state), Qt::green));
        services_table->setItem(row, 4, table_cell(text_of(port.last_seen)));
    }
    fit_to_rows(services_table);
}

void HoldmereDetailsPanel::show_web_services(const std::vector<std::shared_ptr<WebService>>& services)
{
    if (services.empty()) {
        web_table->hide();
        web_empty_label->show();
        return;
    }
    web_empty_label->hide();
    web_table->show();
    web_table->setRowCount(0);
    web_table->setRowCount(static_cast<int>(services.size()));
    for (int row = 0; row < web_table->rowCount(); ++row) {
        const WebService& service = *services[static_cast<std::size_t>(row)];
        const QString status = text_of(service.status);
        web_table->setItem(row, 0, table_cell(text_of(service.url)));
        web_table->setItem(row, 1, table_cell(status, web_status_colour(status)));
        web_table->setItem(row, 2, table_cell(text_of(service.http_code)));
        web_table->setItem(row, 3, dash_grey_cell(text_of(service.page_title)));
        web_table->setItem(row, 4, dash_grey_cell(text_of(service.server_header)));
        web_table->setItem(row, 5, dash_grey_cell(text_of(service.ssl_expiry)));
        web_table->setItem(row, 6, table_cell(text_of(service.last_checked)));
    }
    fit_to_rows(web_table);
}

} // namespace orvane
