#pragma once

#include "app/gui/widgets/results_page.h"
#include "app/modules/holdmere/models.h"

#include <QStringList>
#include <QHash>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class QTabWidget;

namespace orvane {

class HoldmereChangesView;
class HoldmereDetailsPanel;

// The types the chooser offers for manual classification, the fallback first. The stored type is free text.
extern const QStringList DEVICE_TYPES;

// Browses and searches the saved devices and edits their name, type, tags and notes.
class HoldmerePage final : public ResultsPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoldmerePage)
public:
    explicit HoldmerePage(QWidget* parent = nullptr);

    QLineEdit* search_input = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_export = nullptr;
    // What the list holds, and the confirmation of an export.
    QLabel* status_label = nullptr;
    QSplitter* splitter = nullptr;
    QLabel* empty_label = nullptr;
    QTableWidget* table = nullptr;
    HoldmereDetailsPanel* details_panel = nullptr;
    QScrollArea* details_scroll = nullptr; // holds details_panel
    // "Devices" (the list and its details panel) and "Changes" (what the watches saw change).
    QTabWidget* tabs = nullptr;
    HoldmereChangesView* changes_view = nullptr;

    // The device the panel edits; unset while no row is selected.
    std::optional<qint64> current_device_id;

    // Before the panel shows something else: when its fields hold unsaved edits, asks whether to save, discard or
    // stay. True when the caller may go on (saved, discarded or nothing to ask), false when the user stays.
    bool settle_unsaved_edits();

public Q_SLOTS:
    // Settles unsaved edits, then reloads the list; a user who stays keeps the list as it is.
    void load_devices();
    void on_selection_changed();
    void save_manual_edits();
    // Saves the devices the list shows (with their ports and web services) as CSV or JSON, and says so.
    void export_inventory();
    // Puts the cursor into the search field, its text selected.
    void focus_search();
    // Lists every device (the search cleared) with this one selected, as the map's "Open in Holdmere" asks.
    void show_device(qint64 device_id);
    // The row menu's "Delete…": after confirmation, the device with its saved ports and web results, all or
    // nothing; a device that another program changed since the list was loaded is left as it is.
    void delete_device_at(int row);
    // Opens the "Changes" tab, its list read again.
    void show_changes();

Q_SIGNALS:
    // The Changes tab listed the changes up to this id: the user has seen them.
    void changes_seen(qint64 newest_id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void on_search_changed();
    void reload_devices();
    bool store_manual_edits();
    // Stores the flags the user clicked on the details panel for the shown device.
    void store_watch_flags(bool known, bool alert_offline);
    std::optional<qint64> selected_device_id() const;
    // The hidden id cell of the device's row; null when the list does not show it.
    QTableWidgetItem* id_item_of(qint64 device_id) const;
    void on_tab_changed(int index);
    // The Changes tab marked the device Known: its row and the panel say so.
    void on_marked_known(qint64 device_id);
    void select_device(std::optional<qint64> device_id);
    void clear_selection_state();
    void set_cell(int row, int column, const QString& text, std::optional<Qt::GlobalColor> colour = std::nullopt);

    QString listed_search_; // the search text of the list shown, put back when the user stays
    bool restoring_selection_ = false;
    // The devices as listed, by id: what a delete compares with the stored rows.
    QHash<qint64, Device> listed_devices_;
    bool saved_on_leaving_ = false; // the last settle_unsaved_edits stored the edits
};

} // namespace orvane
