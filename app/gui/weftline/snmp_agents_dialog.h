#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace orvane {

// The switches and routers the map asks over SNMP (version 2c, a read-only community): listed, added, removed.
// The next rescan reads them.
class SnmpAgentsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnmpAgentsDialog)
public:
    explicit SnmpAgentsDialog(QWidget* parent = nullptr);

    QTableWidget* table = nullptr;
    QLineEdit* address_input = nullptr;
    QSpinBox* port_spin = nullptr;
    QLineEdit* community_input = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_close = nullptr;

public Q_SLOTS:
    void add_agent();
    void remove_agent();

private:
    void reload();
};

} // namespace orvane
