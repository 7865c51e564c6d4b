#include "app/gui/pagethrum/page.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/pagethrum/details_panel.h"
#include "app/gui/widgets/flow_layout.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/run_control.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_actions.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/table_export.h"
#include "app/gui/widgets/table_sorting.h"
#include "app/gui/widgets/wheel_guard.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/holdmere/service.h"
#include "app/modules/pagethrum/checker.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/pagethrum/web_check_record_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

namespace orvane {

namespace {

enum Column { STATUS, URL, HTTP_CODE, TITLE, SERVER, SSL_EXPIRY, RESPONSE_TIME, LAST_CHECKED, COLUMN_COUNT };

const int WEB_PORTS[] = {80, 443, 3000, 4000, 5000, 5173, 8000, 8006, 8080, 8443, 9000, 9443};

template <std::size_t N>
bool contains(const int (&list)[N], qint64 value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// The first line of a diagnosis (some carry a second paragraph).
QString first_line(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

QString check_summary(const WebCheckRecord& record, bool shown, bool scheme_assumed)
{
    QString text = QStringLiteral("Check complete. ") + record.status;
    if (record.http_code != DASH)
        text += QStringLiteral(", HTTP ") + record.http_code;
    bool measured = false;
    record.response_time.toLongLong(&measured);
    if (measured)
        text += QStringLiteral(" in %1 ms").arg(record.response_time);
    if (record.error != DASH)
        text += QStringLiteral(": ") + first_line(record.error);
    text += QLatin1Char('.');
    if (!shown)
        text += QStringLiteral(" Failed checks are hidden: tick \u201cShow failed checks\u201d to see it.");
    if (scheme_assumed)
        text += QStringLiteral(" No scheme was typed, so http:// was used.");
    return text;
}

PagethrumPage::PagethrumPage(QWidget* parent) : ResultsPage(parent)
{
    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    page_layout->setSpacing(style::PAGE_SPACING);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(style::PAGE_SPACING);
    layout->addLayout(build_left_column(), 3);
    details_panel = new PagethrumDetailsPanel;
    layout->addWidget(details_panel, 1);
    page_layout->addLayout(layout, 1);
    // The status line runs under the details panel too: beside the panel a usual result would not fit at 1100 px.
    auto* status_row = new QHBoxLayout;
    // The status takes the room beside the check box: it shortens itself, so it has no width of its own to ask.
    status_row->addWidget(status_label, 1);
    status_row->addWidget(show_failed_cb);
    page_layout->addLayout(status_row);

    connect(target_combo, &QComboBox::currentIndexChanged, this, &PagethrumPage::on_target_selected);
    connect(btn_start, &QPushButton::clicked, this, &PagethrumPage::start_check);
    connect(btn_stop, &QPushButton::clicked, this, &PagethrumPage::stop_check);
    connect(btn_save, &QPushButton::clicked, this, &PagethrumPage::save_results);
    connect(btn_export, &QPushButton::clicked, this, &PagethrumPage::export_results);
    connect(show_failed_cb, &QCheckBox::stateChanged, this, &PagethrumPage::apply_table_filter);
    connect(results_table, &QTableWidget::itemSelectionChanged, this, &PagethrumPage::on_row_selected);
    connect(url_input, &QLineEdit::returnPressed, this, &PagethrumPage::start_check);
    run_control = new RunControl({{btn_start, url_input}, btn_stop, status_label, nullptr,
                                  QStringLiteral("Stopping check...")},
                                 this);
    add_stop_keys(this, [this] { stop_check(); });

    load_holdmere_targets();
}

PagethrumPage::~PagethrumPage() = default;

QVBoxLayout* PagethrumPage::build_left_column()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(style::PAGE_SPACING);
    style::add_page_header(column, QStringLiteral("Pagethrum"),
                           QStringLiteral("Safe web service availability checker"));
    style::add_notice_banner(column, style::Notice::warning,
                             style::WARNING_SIGN
                                 + QStringLiteral(" Only check web services you own or have permission to test."));

    url_input = new QLineEdit;
    url_input->setObjectName(QStringLiteral("url_input"));
    url_input->setPlaceholderText(QStringLiteral("e.g. http://192.168.1.20:8080 or https://nas.local"));
    url_input->setStyleSheet(
        style::input_field(style::InputWidget::line_edit, QStringLiteral("8px"), QStringLiteral("400px")));
    allow_insecure_cb = style::make_check_box(QStringLiteral("Allow insecure TLS check for owned/local targets"),
                                       QStringLiteral("allow_insecure_cb"));
    auto* url_block = new QVBoxLayout;
    url_block->addWidget(style::make_caption(QStringLiteral("Target URL:")));
    url_block->addWidget(url_input);
    url_block->addWidget(allow_insecure_cb);

    target_combo = new QComboBox;
    target_combo->setObjectName(QStringLiteral("target_combo"));
    target_combo->setPlaceholderText(QStringLiteral("Select web target"));
    target_combo->setStyleSheet(
        style::input_field(style::InputWidget::combo_box, QStringLiteral("8px"), QStringLiteral("200px")));
    guard_against_wheel(target_combo);
    auto* target_block = new QVBoxLayout;
    target_block->addWidget(style::make_caption(QStringLiteral("Holdmere targets (Optional):")));
    target_block->addWidget(target_combo);
    target_block->addStretch(1);

    // Beside each other when the column is wide enough, the chooser below the URL otherwise.
    auto* controls = new FlowLayout(Qt::AlignTop);
    controls->setSpacing(style::PAGE_SPACING);
    QWidget* url_widget = as_block(url_block);
    url_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    controls->addWidget(url_widget);
    QWidget* target_widget = as_block(target_block);
    target_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    controls->addWidget(target_widget);
    column->addLayout(controls);

    const QString padding = QStringLiteral("8px 20px");
    const QString font_size = QStringLiteral("14px");
    btn_start = style::make_button(QStringLiteral("Start Check"), QStringLiteral("btn_start"),
                            style::primary_button(padding, font_size));
    btn_stop = style::make_button(QStringLiteral("Stop Check"), QStringLiteral("btn_stop"),
                           style::stop_button(padding, font_size));
    btn_save = style::make_button(QStringLiteral("Save Results to Holdmere"), QStringLiteral("btn_save"),
                           style::save_button(padding, font_size));
    btn_save->setEnabled(false); // on while some result may be saved
    btn_export = style::make_export_button(padding);
    btn_start->setToolTip(QStringLiteral("Check the URL: certificate, status, redirects, title (Enter in the field)"));
    btn_stop->setToolTip(QStringLiteral("Stop the check (Escape)"));
    btn_save->setToolTip(QStringLiteral("Save the checks the list shows into the Holdmere inventory"));
    auto* actions = new FlowLayout;
    actions->setSpacing(style::PAGE_SPACING);
    actions->addWidget(btn_start);
    actions->addWidget(btn_stop);
    actions->addWidget(btn_save);
    actions->addWidget(btn_export);
    column->addLayout(actions);

    status_label = style::make_status_line();
    status_label->setObjectName(QStringLiteral("status_label"));
    // The status quotes the typed URL, which must never be read as markup.
    status_label->setTextFormat(Qt::PlainText);
    show_failed_cb = style::make_check_box(QStringLiteral("Show failed checks"), QStringLiteral("show_failed_cb"));

    results_table = new QTableWidget(0, COLUMN_COUNT);
    results_table->setObjectName(QStringLiteral("results_table"));
    results_table->setHorizontalHeaderLabels(
        {QStringLiteral("Status"), QStringLiteral("URL"), QStringLiteral("HTTP Code"), QStringLiteral("Title"),
         QStringLiteral("Server"), QStringLiteral("SSL Expiry"), QStringLiteral("Response Time"),
         QStringLiteral("Last Checked")});
    set_header_tool_tips(
        results_table,
        {QStringLiteral("Online, a warning, or what failed (failed checks show once \u201cShow failed checks\u201d is ticked)"),
         QStringLiteral("The URL checked"), QStringLiteral("The final answer's HTTP status code"),
         QStringLiteral("The page's title"), QStringLiteral("The Server header"),
         QStringLiteral("When the certificate expires"),
         QStringLiteral("Milliseconds until the answer arrived; \u201ctimeout\u201d only for a time-out"),
         QStringLiteral("When the check began")});
    QHeaderView* header = results_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(URL, QHeaderView::Stretch);
    header->setSectionResizeMode(TITLE, QHeaderView::Stretch);
    style::apply_data_table(results_table);
    table_sorting = new TableSorting(results_table);
    // Hidden rows are kept by place; after a sort the filter is applied to the rows' new places.
    connect(table_sorting, &TableSorting::sorted, this, &PagethrumPage::apply_table_filter);
    table_actions = new TableActions(results_table, URL);
    table_actions->add_action(QStringLiteral("Scan ports\u2026"), [this](int row) {
        try {
            Q_EMIT scan_ports_requested(split_url(results_table->item(row, URL)->text()).host);
        } catch (const std::invalid_argument&) {
            // A row's URL passed validation when it was checked; nothing to scan otherwise.
        }
    });
    table_actions->add_action(QStringLiteral("Check web\u2026"), [this](int row) {
        Q_EMIT check_web_requested(results_table->item(row, URL)->text());
    });
    table_actions->add_table_action(QStringLiteral("Export\u2026"), [this] { export_results(); });
    keep_columns_readable(results_table, URL);
    column->addWidget(results_table, 1);
    return column;
}

void PagethrumPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load_holdmere_targets();
}

void PagethrumPage::load_holdmere_targets()
{
    refilling_targets_ = true;
    target_combo->clear();
    target_combo->addItem(QStringLiteral("Select from Holdmere..."), QString());
    try {
        Session session = SessionLocal();
        for (const auto& open_port : session.query<OpenPort>()) {
            const qint64 port = open_port->port.value_or(0);
            if (!contains(WEB_PORTS, port))
                continue;
            const QString url = web_target_url(open_port->ip_address.value_or(QString()), port);
            target_combo->addItem(
                url + QStringLiteral(" (") + open_port->service_guess.value_or(DASH) + QLatin1Char(')'), url);
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to load Holdmere web services: {}", e.what());
    }
    target_combo->setCurrentIndex(-1);
    refilling_targets_ = false;
}

void PagethrumPage::on_target_selected(int index)
{
    if (refilling_targets_ || index <= 0)
        return;
    url_input->setText(target_combo->itemData(index).toString());
}

void PagethrumPage::start_check()
{
    if (run_control->is_running())
        return;
    const TypedUrl typed = with_default_scheme(url_input->text().trimmed());
    const QString& url = typed.url;
    const QString problem = validate_url(url);
    if (!problem.isEmpty()) {
        MessageBox::warning(this, QStringLiteral("Invalid Input"), problem);
        return;
    }
    // The field shows what is checked; the status says why it changed.
    if (typed.scheme_assumed)
        url_input->setText(url);
    scheme_assumed_ = typed.scheme_assumed;
    const QString shown_url = strip_url_credentials(url);
    LOG_INFO("Starting Pagethrum check on {}", shown_url.toStdString());

    checker_thread = new PagethrumCheckerThread(url, allow_insecure_cb->isChecked(), this);
    connect(checker_thread, &PagethrumCheckerThread::check_finished, this, &PagethrumPage::on_check_finished);
    connect(checker_thread, &PagethrumCheckerThread::worker_finished, this, &PagethrumPage::on_worker_finished);
    connect(checker_thread, &QThread::finished, checker_thread, &QObject::deleteLater);
    run_control->start(checker_thread, QStringLiteral("Checking %1...").arg(shown_url));
}

void PagethrumPage::stop_check()
{
    if (run_control->is_running())
        LOG_INFO("Stopping Pagethrum check...");
    run_control->stop();
}

void PagethrumPage::update_progress(const QString& text)
{
    run_control->show_progress_text(text);
}

void PagethrumPage::on_check_finished(const WebCheckRecord& record)
{
    if (checker_thread == nullptr || run_control->cancelled()) {
        LOG_INFO("Ignored late check result because UI worker state is cancelled.");
        return;
    }
    LOG_INFO("Pagethrum check finished for {}", record.url.toStdString());
    add_result(record);
    status_label->setText(check_summary(record, row_shown(record.status), scheme_assumed_));
}

void PagethrumPage::on_worker_finished()
{
    LOG_INFO("GUI cleanup: Pagethrum worker finished.");
    // The worker deletes itself once its thread has finished (it is still ending now).
    checker_thread = nullptr;
    run_control->end();
    if (status_label->text() == QLatin1String("Stopping check..."))
        status_label->setText(QStringLiteral("Check stopped by user."));
    else if (status_label->text().startsWith(QLatin1String("Checking ")))
        status_label->setText(QStringLiteral("Check failed or aborted."));
}

bool PagethrumPage::row_shown(const QString& status) const
{
    return is_passing_status(status) || show_failed_cb->isChecked();
}

int PagethrumPage::selected_row() const
{
    return focused_selected_row(*results_table);
}

void PagethrumPage::add_result(const WebCheckRecord& record)
{
    int row = -1;
    for (int r = 0; r < results_table->rowCount(); ++r) {
        const QTableWidgetItem* item = results_table->item(r, URL);
        if (item && item->text() == record.url) {
            row = r;
            break;
        }
    }
    const bool reused = row >= 0;
    if (WebCheckRecord* existing = reused ? record_for_url(record.url) : nullptr) {
        *existing = record;
    } else if (reused) {
        results_data.push_back(record);
    } else {
        row = results_table->rowCount();
        results_table->insertRow(row);
        results_data.push_back(record);
    }

    results_table->setItem(row, STATUS, table_cell(record.status, web_status_colour(record.status)));
    results_table->setItem(row, URL, table_cell(record.url));
    results_table->setItem(row, HTTP_CODE, table_cell(record.http_code));
    results_table->setItem(row, TITLE, dash_grey_cell(record.title));
    results_table->setItem(row, SERVER, dash_grey_cell(record.server));
    results_table->setItem(row, SSL_EXPIRY, dash_grey_cell(record.ssl_expiry));
    results_table->setItem(row, RESPONSE_TIME, table_cell(display_response_time(record.response_time)));
    results_table->setItem(row, LAST_CHECKED, table_cell(record.last_checked));

    const bool shown = row_shown(record.status);
    results_table->setRowHidden(row, !shown);
    if (!reused && shown)
        results_table->selectRow(row);
    else if (selected_row() == row)
        details_panel->show_record(record);
    table_sorting->reapply();
    update_save_button();
}

void PagethrumPage::update_save_button()
{
    btn_save->setEnabled(std::any_of(results_data.begin(), results_data.end(), [this](const WebCheckRecord& record) {
        return row_shown(record.status);
    }));
}

WebCheckRecord* PagethrumPage::record_for_url(const QString& url)
{
    // One record per URL: a new check of a URL replaces its record, as it replaces its row.
    const auto it = std::find_if(results_data.begin(), results_data.end(),
                                 [&url](const WebCheckRecord& record) { return record.url == url; });
    return it == results_data.end() ? nullptr : &*it;
}

void PagethrumPage::apply_table_filter()
{
    for (int row = 0; row < results_table->rowCount(); ++row) {
        const QTableWidgetItem* item = results_table->item(row, STATUS);
        results_table->setRowHidden(row, !row_shown(item ? item->text() : QString()));
    }
    const int selected = selected_row();
    if (selected >= 0 && results_table->isRowHidden(selected)) {
        results_table->clearSelection();
        details_panel->clear();
    }
    update_save_button();
}

void PagethrumPage::on_row_selected()
{
    const int row = selected_row();
    if (row < 0)
        return;
    // Rows may have been sorted: the record is found by the row's URL, not by its place.
    const QTableWidgetItem* url = results_table->item(row, URL);
    if (const WebCheckRecord* record = url ? record_for_url(url->text()) : nullptr)
        details_panel->show_record(*record);
}

void PagethrumPage::export_results()
{
    const std::optional<QString> path =
        export_with_dialog(this, QStringLiteral("pagethrum-checks"),
                           {[this] { return json_bytes(web_check_records_json(results_data)); },
                            [this] { return QByteArray::fromStdString(web_check_records_csv(results_data)); }});
    if (path)
        status_label->setText(exported_text(static_cast<qsizetype>(results_data.size()), "check", "checks", *path));
}

void PagethrumPage::save_results()
{
    if (results_data.empty()) {
        MessageBox::information(this, QStringLiteral("No Results"), QStringLiteral("There are no results to save."));
        return;
    }
    std::vector<WebCheckRecord> eligible;
    for (const WebCheckRecord& record : results_data) {
        if (is_passing_status(record.status) || show_failed_cb->isChecked())
            eligible.push_back(record);
    }
    if (eligible.empty()) {
        MessageBox::information(this, QStringLiteral("No Results"),
                                QStringLiteral("No eligible results to save based on current filters."));
        return;
    }

    MergeOutcome outcome;
    try {
        Session session = SessionLocal();
        outcome = HoldmereService::save_pagethrum_results(session, eligible);
        session.close();
    } catch (const std::exception& e) {
        LOG_ERROR("Error saving Pagethrum results: {}", e.what());
        outcome = {};
    }
    if (outcome.success) {
        MessageBox::information(this, QStringLiteral("Success"),
                                QStringLiteral("Saved %1 new web services and updated %2 existing records.")
                                    .arg(outcome.added)
                                    .arg(outcome.updated));
    } else {
        MessageBox::warning(this, QStringLiteral("Error"),
                            inventory_refusal().value_or(QStringLiteral("Failed to save results to Holdmere.")));
    }
}

} // namespace orvane
