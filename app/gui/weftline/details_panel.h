#pragma once

#include <QFrame>
#include <QHash>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace orvane {

// The selected node of the map: what it is and what can be done with it. The page fills it and answers its
// buttons.
class WeftlineDetailsPanel final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeftlineDetailsPanel)
public:
    static const QStringList FIELDS;

    explicit WeftlineDetailsPanel(QWidget* parent = nullptr);

    // Empty values show the dash; an empty title means nothing is selected.
    void show_fields(const QString& title, const QHash<QString, QString>& values);

    QLabel* title_label = nullptr;
    QHash<QString, QLabel*> detail_labels; // by field name
    QPushButton* btn_scan_ports = nullptr;
    QPushButton* btn_check_web = nullptr;
    QPushButton* btn_add_monitor = nullptr;
    QPushButton* btn_open_holdmere = nullptr;
    QComboBox* parent_combo = nullptr; // the nodes it may hang under, by key
    QPushButton* btn_set_parent = nullptr;
    QPushButton* btn_clear_parent = nullptr;
    QPushButton* btn_add_placeholder = nullptr;
    QPushButton* btn_remove = nullptr;
    QPushButton* btn_collapse = nullptr;
};

} // namespace orvane
