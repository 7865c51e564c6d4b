#include "app/gui/pagethrum/details_panel.h"

#include "app/core/text.h"
#include "app/gui/widgets/field_grid.h"
#include "app/gui/widgets/style.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

namespace {

const QString TITLE_SHEET = QStringLiteral("color: #cdd6f4; font-size: 18px; font-weight: bold; border: none;");
const QString VALUE_SHEET = QStringLiteral("color: #cdd6f4; border: none;");
const QString ERROR_SHEET = QStringLiteral("color: #f38ba8; border: none;");

} // namespace

const QStringList PagethrumDetailsPanel::FIELDS{
    QStringLiteral("URL"),          QStringLiteral("Scheme"),          QStringLiteral("Host"),
    QStringLiteral("Port"),         QStringLiteral("HTTP Status Code"), QStringLiteral("Reason"),
    QStringLiteral("Final URL"),    QStringLiteral("Redirect Count"),  QStringLiteral("Page Title"),
    QStringLiteral("Server Header"), QStringLiteral("Content-Type"),   QStringLiteral("SSL Enabled"),
    QStringLiteral("SSL Expiry"),   QStringLiteral("SSL Issuer"),      QStringLiteral("Response Time"),
    QStringLiteral("Last Checked"), QStringLiteral("Error")};

QString display_response_time(const QString& response_time)
{
    if (response_time == QLatin1String("timeout") || response_time == QLatin1String("SSL Handshake Failed")
        || response_time == DASH)
        return response_time;
    return response_time + QStringLiteral(" ms");
}

PagethrumDetailsPanel::PagethrumDetailsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("details_panel"));
    setStyleSheet(style::details_panel(QString::fromLatin1(style::NAV_BACKGROUND), QStringLiteral("6px"),
                                       {QStringLiteral("color: #a6adc8"), QStringLiteral("font-size: 13px")}));
    setFixedWidth(350);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Web Service Details"));
    title->setStyleSheet(TITLE_SHEET);
    layout->addWidget(title);

    // Titles, server headers and errors come from the network.
    const FieldGrid grid = field_grid(FIELDS, 10, false);
    for (int row = 0; row < FIELDS.size(); ++row)
        detail_labels.insert(FIELDS.at(row), grid.values.at(row));
    layout->addLayout(grid.layout);
    layout->addStretch();
    clear();
}

void PagethrumDetailsPanel::clear()
{
    for (QLabel* value : std::as_const(detail_labels)) {
        value->setText(DASH);
        value->setStyleSheet(VALUE_SHEET);
    }
}

void PagethrumDetailsPanel::show_record(const WebCheckRecord& record)
{
    const QString values[] = {record.url,           record.scheme,       record.host,
                              record.port,          record.http_code,    record.reason,
                              record.final_url,     record.redirect_count, record.title,
                              record.server,        record.content_type, record.ssl_enabled,
                              record.ssl_expiry,    record.ssl_issuer,   display_response_time(record.response_time),
                              record.last_checked,  record.error};
    for (int i = 0; i < FIELDS.size(); ++i)
        detail_labels.value(FIELDS.at(i))->setText(values[i]);
    detail_labels.value(QStringLiteral("Error"))->setStyleSheet(record.error == DASH ? VALUE_SHEET : ERROR_SHEET);
}

} // namespace orvane
