#include "app/gui/bulwarx/device_findings.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/gui/bulwarx/details.h"
#include "app/gui/widgets/page_layout.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_cells.h"
#include "app/gui/widgets/tool_tip.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane {

DeviceFindingsSection::DeviceFindingsSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("device_findings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("Security Findings"));
    caption->setStyleSheet(QStringLiteral(
        "color: #cdd6f4; font-size: 14px; font-weight: bold; padding-top: 10px; padding-bottom: 5px; border: none;"));
    layout->addWidget(caption);
    empty_label = new QLabel(QStringLiteral("No open findings. Bulwarx checks the device's saved services."));
    empty_label->setObjectName(QStringLiteral("findings_empty_label"));
    empty_label->setWordWrap(true);
    empty_label->setStyleSheet(QStringLiteral("color: #a6adc8; font-style: italic; border: none;"));
    layout->addWidget(empty_label);
    findings_table = new QTableWidget(0, 3);
    findings_table->setObjectName(QStringLiteral("device_findings_table"));
    findings_table->setHorizontalHeaderLabels({QStringLiteral("Severity"), QStringLiteral("Port"), QStringLiteral("Finding")});
    style::apply_compact_table(findings_table);
    findings_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    findings_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    keep_columns_readable(findings_table);
    findings_table->hide();
    layout->addWidget(findings_table);
}

void DeviceFindingsSection::show_device(qint64 device_id)
{
    std::vector<StoredFinding> open;
    try {
        FindingStore store;
        for (StoredFinding& stored : store.device_findings(device_id)) {
            if (stored.counts())
                open.push_back(std::move(stored));
        }
        std::stable_sort(open.begin(), open.end(),
                         [](const StoredFinding& a, const StoredFinding& b) { return finding_before(a.finding, b.finding); });
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the findings of device {}: {}", device_id, e.what());
    }
    show_findings(open);
}

void DeviceFindingsSection::show_findings(const std::vector<StoredFinding>& findings)
{
    empty_label->setVisible(findings.empty());
    findings_table->setVisible(!findings.empty());
    findings_table->setRowCount(0);
    findings_table->setRowCount(static_cast<int>(findings.size()));
    for (int row = 0; row < findings_table->rowCount(); ++row) {
        const Finding& finding = findings[static_cast<std::size_t>(row)].finding;
        auto* severity = table_cell(severity_caption(finding.severity), severity_colour(finding.severity));
        findings_table->setItem(row, 0, severity);
        findings_table->setItem(row, 1, table_cell(finding.port > 0 ? QString::number(finding.port) : DASH));
        auto* title = table_cell(finding.title);
        title->setToolTip(plain_tool_tip(finding.title + QStringLiteral("\n\n") + finding.fix));
        findings_table->setItem(row, 2, title);
    }
    fit_to_rows(findings_table);
}

} // namespace orvane
