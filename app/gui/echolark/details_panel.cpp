#include "app/gui/echolark/details_panel.h"

#include "app/core/text.h"
#include "app/gui/widgets/style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

namespace {

const QString TITLE_SHEET =
    QStringLiteral("color: #cdd6f4; font-size: 16px; font-weight: bold; border: none; padding-bottom: 10px;");
const QString LABEL_SHEET = QStringLiteral("color: #a6adc8; font-size: 13px; border: none; padding: 4px 0;");

QString or_default(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

QString confidence_colour(const QString& confidence)
{
    if (confidence == QLatin1String("High"))
        return QString::fromLatin1(style::GREEN);
    if (confidence == QLatin1String("Medium"))
        return QString::fromLatin1(style::YELLOW);
    if (confidence == QLatin1String("Low"))
        return QString::fromLatin1(style::RED);
    return QString::fromLatin1(style::PRIMARY_TEXT);
}

} // namespace

const QStringList EcholarkDetailsPanel::CAPTIONS{QStringLiteral("IP Address"),
                                                 QStringLiteral("Name"),
                                                 QStringLiteral("Detected Hostname"),
                                                 QStringLiteral("MAC Address"),
                                                 QStringLiteral("Vendor"),
                                                 QStringLiteral("Device Type"),
                                                 QStringLiteral("Discovery Source"),
                                                 QStringLiteral("Confidence"),
                                                 QStringLiteral("Manual Override"),
                                                 QStringLiteral("Vendor Override"),
                                                 QStringLiteral("Found By"),
                                                 QStringLiteral("Response Time"),
                                                 QStringLiteral("Last Seen"),
                                                 QStringLiteral("Notes")};

EcholarkDetailsPanel::EcholarkDetailsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("details_panel"));
    setStyleSheet(style::details_panel(QString::fromLatin1(style::SURFACE), QStringLiteral("4px")));

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Device Details"));
    title->setStyleSheet(TITLE_SHEET);
    layout->addWidget(title);

    for (const QString& caption : CAPTIONS) {
        auto* label = new QLabel;
        label->setStyleSheet(LABEL_SHEET);
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        layout->addWidget(label);
        details_labels.insert(caption, label);
    }
    // Lines stay at the top; a stretch rather than a top alignment lets each wrapped line take its full height.
    layout->addStretch(1);
    clear_details_panel();
}

void EcholarkDetailsPanel::clear_details_panel()
{
    for (const QString& caption : CAPTIONS)
        details_labels.value(caption)->setText(QStringLiteral("<b>%1:</b> %2").arg(caption, DASH));
}

void EcholarkDetailsPanel::set_value(const QString& caption, const QString& value)
{
    // Names and notes come from the network and from the user's files: shown as text, never as markup.
    details_labels.value(caption)->setText(QStringLiteral("<b>%1:</b> %2").arg(caption, value.toHtmlEscaped()));
}

void EcholarkDetailsPanel::update_details_panel(const HostRecord& record)
{
    QString vendor = record.vendor_override;
    if (vendor.isEmpty())
        vendor = record.vendor == QLatin1String("Unknown") ? DASH : or_default(record.vendor, DASH);

    set_value(QStringLiteral("IP Address"), or_default(record.ip, DASH));
    set_value(QStringLiteral("Name"), or_default(record.display_name, DASH));
    set_value(QStringLiteral("Detected Hostname"), or_default(record.hostname, DASH));
    set_value(QStringLiteral("MAC Address"), or_default(record.mac, DASH));
    set_value(QStringLiteral("Vendor"), vendor);
    set_value(QStringLiteral("Device Type"), or_default(record.device_type, QStringLiteral("Unclassified")));
    set_value(QStringLiteral("Discovery Source"), or_default(record.source, DASH));
    details_labels.value(QStringLiteral("Confidence"))
        ->setText(QStringLiteral("<b>Confidence:</b> <span style='color:%1;'>%2</span>")
                      .arg(confidence_colour(record.confidence), or_default(record.confidence, DASH).toHtmlEscaped()));
    set_value(QStringLiteral("Manual Override"), or_default(record.manual_override, QStringLiteral("No")));
    set_value(QStringLiteral("Vendor Override"), or_default(record.vendor_over_applied, QStringLiteral("No")));
    set_value(QStringLiteral("Found By"), or_default(record.liveness, DASH));
    set_value(QStringLiteral("Response Time"), response_time_shown(record.response_time));
    set_value(QStringLiteral("Last Seen"), or_default(record.last_seen, DASH));
    set_value(QStringLiteral("Notes"), or_default(record.notes, DASH));
}

} // namespace orvane
