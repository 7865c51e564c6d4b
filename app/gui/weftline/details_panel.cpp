#include "app/gui/weftline/details_panel.h"

#include "app/core/text.h"
#include "app/gui/widgets/field_grid.h"
#include "app/gui/widgets/flow_layout.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/wheel_guard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

const QString TITLE_SHEET = QStringLiteral("color: #cdd6f4; font-size: 18px; font-weight: bold; border: none;");

QPushButton* small_button(const QString& text, const QString& name)
{
    return style::make_button(text, name, style::primary_button(QStringLiteral("6px 10px"), QStringLiteral("12px")));
}

} // namespace

const QStringList WeftlineDetailsPanel::FIELDS{
    QStringLiteral("Kind"),     QStringLiteral("Addresses"), QStringLiteral("MAC"),
    QStringLiteral("Parent"),   QStringLiteral("Link"),      QStringLiteral("Monitors"),
    QStringLiteral("Findings"), QStringLiteral("On the map")};

WeftlineDetailsPanel::WeftlineDetailsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("details_panel"));
    setStyleSheet(style::details_panel(QString::fromLatin1(style::NAV_BACKGROUND), QStringLiteral("6px"),
                                       {QStringLiteral("color: #a6adc8"), QStringLiteral("font-size: 13px")}));
    auto* layout = new QVBoxLayout(this);
    title_label = new QLabel;
    title_label->setObjectName(QStringLiteral("node_title"));
    title_label->setTextFormat(Qt::PlainText);
    title_label->setWordWrap(true);
    title_label->setStyleSheet(TITLE_SHEET);
    layout->addWidget(title_label);

    // Names and LLDP system names come from the network.
    const FieldGrid grid = field_grid(FIELDS, 8, true);
    for (int row = 0; row < FIELDS.size(); ++row)
        detail_labels.insert(FIELDS.at(row), grid.values.at(row));
    layout->addLayout(grid.layout);

    auto* actions = new FlowLayout;
    btn_scan_ports = small_button(QStringLiteral("Scan ports"), QStringLiteral("btn_scan_ports"));
    btn_check_web = small_button(QStringLiteral("Check web"), QStringLiteral("btn_check_web"));
    btn_add_monitor = small_button(QStringLiteral("Add monitor"), QStringLiteral("btn_add_monitor"));
    btn_open_holdmere = small_button(QStringLiteral("Open in Holdmere"), QStringLiteral("btn_open_holdmere"));
    for (QPushButton* button : {btn_scan_ports, btn_check_web, btn_add_monitor, btn_open_holdmere})
        actions->addWidget(button);
    layout->addLayout(actions);

    auto* parent_caption = new QLabel(QStringLiteral("Hang under:"));
    parent_caption->setStyleSheet(FIELD_NAME_SHEET);
    layout->addWidget(parent_caption);
    parent_combo = new QComboBox;
    parent_combo->setObjectName(QStringLiteral("parent_combo"));
    parent_combo->setStyleSheet(style::input_field(style::InputWidget::combo_box, QStringLiteral("5px")));
    guard_against_wheel(parent_combo);
    layout->addWidget(parent_combo);
    auto* parent_actions = new FlowLayout;
    btn_set_parent = small_button(QStringLiteral("Set parent"), QStringLiteral("btn_set_parent"));
    btn_clear_parent = small_button(QStringLiteral("Use discovered parent"), QStringLiteral("btn_clear_parent"));
    btn_add_placeholder = small_button(QStringLiteral("Add placeholder under it\u2026"), QStringLiteral("btn_add_placeholder"));
    btn_collapse = small_button(QStringLiteral("Collapse"), QStringLiteral("btn_collapse"));
    btn_remove = style::make_button(QStringLiteral("Remove from map"), QStringLiteral("btn_remove"),
                                    style::stop_button(QStringLiteral("6px 10px"), QStringLiteral("12px")));
    btn_scan_ports->setToolTip(QStringLiteral("Scan this device's ports in Sockwell"));
    btn_check_web->setToolTip(QStringLiteral("Check this device's web service in Pagethrum"));
    btn_add_monitor->setToolTip(QStringLiteral("Watch this device in Sentrova"));
    btn_open_holdmere->setToolTip(QStringLiteral("Show this device in the Holdmere inventory"));
    btn_set_parent->setToolTip(QStringLiteral("Hang this node under the node chosen above, whatever was discovered"));
    btn_clear_parent->setToolTip(QStringLiteral("Hang this node where discovery places it again"));
    btn_add_placeholder->setToolTip(QStringLiteral("Add a node for a device that cannot be discovered (an unmanaged "
                                                   "switch, say) under this one"));
    btn_collapse->setToolTip(QStringLiteral("Hide or show the nodes hanging under this one"));
    btn_remove->setToolTip(QStringLiteral("Take this node off the map"));
    for (QPushButton* button : {btn_set_parent, btn_clear_parent, btn_add_placeholder, btn_collapse, btn_remove})
        parent_actions->addWidget(button);
    layout->addLayout(parent_actions);
    layout->addStretch(1);
    show_fields({}, {});
}

void WeftlineDetailsPanel::show_fields(const QString& title, const QHash<QString, QString>& values)
{
    title_label->setText(title.isEmpty() ? QStringLiteral("Select a node on the map") : title);
    for (auto it = detail_labels.begin(); it != detail_labels.end(); ++it) {
        const QString value = values.value(it.key());
        it.value()->setText(value.isEmpty() ? DASH : value);
    }
}

} // namespace orvane
