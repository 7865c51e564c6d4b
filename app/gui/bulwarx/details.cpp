#include "app/gui/bulwarx/details.h"

#include "app/gui/widgets/style.h"

#include <QColor>
#include <QLabel>
#include <QVBoxLayout>

namespace orvane {

namespace {

const QString TITLE_SHEET =
    QStringLiteral("color: #cdd6f4; font-size: 16px; font-weight: bold; padding-bottom: 6px; border: none;");
const QString TEXT_SHEET = QStringLiteral("color: #a6adc8; font-size: 13px; border: none;");
const QString SECTION_SHEET =
    QStringLiteral("color: #cdd6f4; font-size: 14px; font-weight: bold; padding-top: 8px; border: none;");
const QString BODY_SHEET = QStringLiteral("color: #cdd6f4; font-size: 13px; border: none;");

QLabel* label(const QString& sheet, const QString& object_name, Qt::TextFormat format = Qt::PlainText)
{
    auto* made = new QLabel;
    made->setObjectName(object_name);
    made->setStyleSheet(sheet);
    made->setTextFormat(format);
    made->setWordWrap(true);
    // Long tokens (suite lists, key exchange names) must not widen the panel past its scroll area.
    made->setMinimumWidth(1);
    made->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return made;
}

// Lets a line of protocol names wrap after their separators, which plain text offers no break at.
QString breakable(QString text)
{
    static const QChar zero_width_space(0x200B);
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('_'), QLatin1Char('/')})
        text.replace(separator, QString(separator) + zero_width_space);
    return text;
}

QLabel* section(const QString& text)
{
    auto* made = new QLabel(text);
    made->setStyleSheet(SECTION_SHEET);
    return made;
}

} // namespace

QColor severity_colour(Severity severity)
{
    switch (severity) {
    case Severity::high:
        return QColor(style::RED);
    case Severity::medium:
        return QColor(0xfa, 0xb3, 0x87); // the theme's peach, between red and yellow
    case Severity::low:
        return QColor(style::YELLOW);
    case Severity::info:
        break;
    }
    return QColor(style::SECONDARY_TEXT);
}

QString severity_caption(Severity severity)
{
    QString text = severity_text(severity);
    text[0] = text[0].toUpper();
    return text;
}

BulwarxDetails::BulwarxDetails(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("bulwarx_details"));
    setStyleSheet(style::details_panel(QString::fromLatin1(style::SURFACE), QStringLiteral("4px")));
    auto* layout = new QVBoxLayout(this);
    title_label = label(TITLE_SHEET, QStringLiteral("title_label"));
    summary_label = label(TEXT_SHEET, QStringLiteral("summary_label"), Qt::RichText);
    evidence_label = label(BODY_SHEET, QStringLiteral("evidence_label"));
    fix_label = label(BODY_SHEET, QStringLiteral("fix_label"));
    accepted_label = label(TEXT_SHEET, QStringLiteral("accepted_label"));
    history_label = label(TEXT_SHEET, QStringLiteral("history_label"));
    layout->addWidget(title_label);
    layout->addWidget(summary_label);
    layout->addWidget(section(QStringLiteral("Evidence")));
    layout->addWidget(evidence_label);
    layout->addWidget(section(QStringLiteral("How to fix it")));
    layout->addWidget(fix_label);
    layout->addWidget(accepted_label);
    layout->addWidget(section(QStringLiteral("History")));
    layout->addWidget(history_label);
    layout->addStretch(1);
    show_nothing();
}

void BulwarxDetails::show_nothing()
{
    title_label->setText(QStringLiteral("No finding selected"));
    summary_label->setText(QStringLiteral("Select a finding to see its evidence and how to fix it."));
    for (QLabel* empty : {evidence_label, fix_label, accepted_label, history_label})
        empty->clear();
    accepted_label->hide();
}

void BulwarxDetails::show_finding(const StoredFinding& stored, const DeviceGrade& grade,
                                  const std::vector<FindingHistoryEntry>& history)
{
    const Finding& finding = stored.finding;
    title_label->setText(finding.title);
    const QString device = stored.device_name.isEmpty()
        ? finding.device
        : QStringLiteral("%1 (%2)").arg(finding.device, stored.device_name);
    const auto line = [](const QString& caption, const QString& value) {
        return QStringLiteral("<b>%1:</b> %2").arg(caption, value.toHtmlEscaped());
    };
    QStringList lines{
        QStringLiteral("<b>Severity:</b> <span style=\"color: %1;\">%2</span> &nbsp; %3")
            .arg(severity_colour(finding.severity).name(), severity_caption(finding.severity),
                 line(QStringLiteral("State"), state_text(stored.state))),
        line(QStringLiteral("Device"), device) + QStringLiteral(" &nbsp; ")
            + line(QStringLiteral("Grade"), grade_text(grade)),
        line(QStringLiteral("Port"), finding.port > 0 ? QString::number(finding.port) : QStringLiteral("the device as a whole")),
        line(QStringLiteral("First seen"), stored.first_seen) + QStringLiteral(" &nbsp; ")
            + line(QStringLiteral("Last seen"), stored.last_seen),
    };
    summary_label->setText(lines.join(QStringLiteral("<br>")));
    evidence_label->setText(breakable(finding.evidence));
    fix_label->setText(finding.fix);
    accepted_label->setVisible(stored.accepted);
    accepted_label->setText(stored.accepted_note.isEmpty()
                                ? QStringLiteral("Risk accepted.")
                                : QStringLiteral("Risk accepted: %1").arg(stored.accepted_note));
    QStringList entries;
    for (const FindingHistoryEntry& entry : history)
        entries << (entry.note.isEmpty() ? QStringLiteral("%1  %2").arg(entry.at, entry.what)
                                         : QStringLiteral("%1  %2: %3").arg(entry.at, entry.what, entry.note));
    history_label->setText(entries.join(QLatin1Char('\n')));
}

} // namespace orvane
