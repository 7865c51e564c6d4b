#pragma once

#include "app/modules/holdmere/models.h"

#include <QFrame>
#include <QString>
#include <QVariantHash>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace orvane {

class DeviceFindingsSection;

// The selected device's discovery data, its four editable fields, and its saved ports and web check results.
class HoldmereDetailsPanel final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoldmereDetailsPanel)
public:
    // What the device table row holds: its visible cells and the extra data of its first cell.
    struct Row {
        QString ip_address;
        QString name;
        QString mac_address;
        QString vendor;
        QString device_type;
        QString last_seen;
        QVariantHash extra; // detected_hostname, discovery_source, confidence, first_seen, tags, notes, known,
                            // alert_offline
    };

    // The four editable values as the fields hold them.
    struct Edits {
        QString name;
        QString device_type;
        QString tags;
        QString notes;

        bool operator==(const Edits&) const = default;
    };

    explicit HoldmereDetailsPanel(QWidget* parent = nullptr);

    // Fills the info labels and the edit fields from a row.
    void show_device(const Row& row);
    // Back to the look before any device was shown: first label texts, empty fields, empty sections.
    void clear_device();
    Edits edits() const;
    // True when the fields differ from what show_device put into them.
    bool has_unsaved_edits() const;
    // Puts back what show_device put into the fields.
    void revert_edits();
    // The fields' values are stored: they are no longer unsaved edits.
    void mark_edits_saved()
    {
        shown_edits_ = edits();
        update_save_button();
    }
    void show_services(const std::vector<std::shared_ptr<OpenPort>>& ports);
    void show_web_services(const std::vector<std::shared_ptr<WebService>>& services);

    QLabel* ip_label = nullptr;
    QLabel* mac_label = nullptr;
    QLabel* vendor_label = nullptr;
    QLabel* hostname_label = nullptr;
    QLabel* source_label = nullptr;
    QLabel* confidence_label = nullptr;
    QLabel* first_seen_label = nullptr;
    QLabel* last_seen_label = nullptr;

    QLineEdit* name_input = nullptr;
    QComboBox* type_combo = nullptr;
    QLineEdit* tags_input = nullptr;
    QPlainTextEdit* notes_input = nullptr;
    QPushButton* btn_save = nullptr;
    // Saved as soon as they are clicked, apart from the fields above.
    QCheckBox* known_check = nullptr;
    QCheckBox* alert_offline_check = nullptr;

    QLabel* services_empty_label = nullptr;
    QTableWidget* services_table = nullptr;
    QLabel* web_empty_label = nullptr;
    QTableWidget* web_table = nullptr;
    DeviceFindingsSection* findings_section = nullptr;

Q_SIGNALS:
    // The user clicked one of the two flags; the page stores both.
    void watch_flags_changed(bool known, bool alert_offline);

private:
    void update_save_button();

    Edits shown_edits_;
    bool device_shown_ = false;
    void set_edits(const Edits& edits);
    void add_info_labels(QVBoxLayout* layout);
    void add_edit_fields(QVBoxLayout* layout);
    void add_sub_tables(QVBoxLayout* layout);
};

} // namespace orvane
