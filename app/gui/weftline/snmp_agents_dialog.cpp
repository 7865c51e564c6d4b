#include "app/gui/weftline/snmp_agents_dialog.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/style.h"
#include "app/modules/weftline/map_store.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace orvane {

SnmpAgentsDialog::SnmpAgentsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("SNMP Agents"));
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; } QLabel { color: %2; }")
                      .arg(style::WINDOW_BACKGROUND, style::SECONDARY_TEXT));
    resize(520, 420);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Switches and routers that answer SNMP version 2c: their forwarding tables "
                                            "and LLDP neighbours place devices on the map at the next rescan."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    table = new QTableWidget(0, 2);
    table->setObjectName(QStringLiteral("agents_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Port")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    style::apply_data_table(table);
    layout->addWidget(table, 1);

    auto* form = new QGridLayout;
    address_input = new QLineEdit;
    address_input->setObjectName(QStringLiteral("address_input"));
    address_input->setPlaceholderText(QStringLiteral("IPv4 address"));
    port_spin = new QSpinBox;
    port_spin->setObjectName(QStringLiteral("port_spin"));
    port_spin->setRange(1, 65535);
    port_spin->setValue(161);
    port_spin->setStyleSheet(style::spin_box());
    community_input = new QLineEdit;
    community_input->setObjectName(QStringLiteral("community_input"));
    community_input->setEchoMode(QLineEdit::Password);
    community_input->setPlaceholderText(QStringLiteral("Read-only community"));
    for (QLineEdit* input : {address_input, community_input})
        input->setStyleSheet(style::input_field(style::InputWidget::line_edit, QStringLiteral("6px")));
    form->addWidget(style::make_caption(QStringLiteral("Address")), 0, 0);
    form->addWidget(address_input, 0, 1);
    form->addWidget(style::make_caption(QStringLiteral("Port")), 0, 2);
    form->addWidget(port_spin, 0, 3);
    form->addWidget(style::make_caption(QStringLiteral("Community")), 1, 0);
    form->addWidget(community_input, 1, 1, 1, 3);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    btn_add = style::make_button(QStringLiteral("Add"), QStringLiteral("btn_add"), style::save_button(QStringLiteral("8px 16px")));
    btn_remove = style::make_button(QStringLiteral("Remove"), QStringLiteral("btn_remove"), style::stop_button(QStringLiteral("8px 16px")));
    btn_close = style::make_button(QStringLiteral("Close"), QStringLiteral("btn_close"), style::primary_button(QStringLiteral("8px 16px")));
    buttons->addWidget(btn_add);
    buttons->addWidget(btn_remove);
    buttons->addStretch(1);
    buttons->addWidget(btn_close);
    layout->addLayout(buttons);

    connect(btn_add, &QPushButton::clicked, this, &SnmpAgentsDialog::add_agent);
    connect(btn_remove, &QPushButton::clicked, this, &SnmpAgentsDialog::remove_agent);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { btn_remove->setEnabled(table->currentRow() >= 0); });
    reload();
}

void SnmpAgentsDialog::reload()
{
    table->setRowCount(0);
    try {
        Session session = SessionLocal();
        for (const SnmpAgent& agent : MapStore::agents(session)) {
            const int row = table->rowCount();
            table->insertRow(row);
            auto* address = new QTableWidgetItem(agent.address);
            address->setData(Qt::UserRole, agent.id);
            table->setItem(row, 0, address);
            table->setItem(row, 1, new QTableWidgetItem(QString::number(agent.port)));
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the SNMP agents: {}", e.what());
    }
    btn_remove->setEnabled(false);
}

void SnmpAgentsDialog::add_agent()
{
    try {
        Session session = SessionLocal();
        MapStore::add_agent(session, {0, address_input->text(), port_spin->value(), community_input->text()});
    } catch (const MapError& e) {
        MessageBox::warning(this, QStringLiteral("Cannot Add Agent"), e.message());
        return;
    } catch (const std::exception& e) {
        LOG_ERROR("Error storing an SNMP agent: {}", e.what());
        MessageBox::warning(this, QStringLiteral("Cannot Add Agent"),
                            QStringLiteral("The agent could not be stored: ") + QString::fromUtf8(e.what()));
        return;
    }
    address_input->clear();
    community_input->clear();
    reload();
}

void SnmpAgentsDialog::remove_agent()
{
    const int row = table->currentRow();
    if (row < 0)
        return;
    try {
        Session session = SessionLocal();
        MapStore::remove_agent(session, table->item(row, 0)->data(Qt::UserRole).toLongLong());
    } catch (const std::exception& e) {
        LOG_ERROR("Error removing an SNMP agent: {}", e.what());
        MessageBox::warning(this, QStringLiteral("Cannot Remove Agent"),
                            QStringLiteral("The agent could not be removed: ") + QString::fromUtf8(e.what()));
    }
    reload();
}

} // namespace orvane
