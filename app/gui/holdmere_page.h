#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QScrollArea;
class QSplitter;
class QTableWidget;

namespace orvane {

class HoldmereDetailsPanel;

// The types the chooser offers for manual classification, the fallback first. The stored type is free text.
extern const QStringList DEVICE_TYPES;

// Browses and searches the saved devices and edits their name, type, tags and notes.
class HoldmerePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoldmerePage)
public:
    explicit HoldmerePage(QWidget* parent = nullptr);

    QLineEdit* search_input = nullptr;
    QPushButton* btn_refresh = nullptr;
    QSplitter* splitter = nullptr;
    QLabel* empty_label = nullptr;
    QTableWidget* table = nullptr;
    HoldmereDetailsPanel* details_panel = nullptr;
    QScrollArea* details_scroll = nullptr; // holds details_panel

    // The device the panel edits; unset while no row is selected.
    std::optional<qint64> current_device_id;

public Q_SLOTS:
    void load_devices();
    void on_selection_changed();
    void save_manual_edits();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clear_selection_state();
    void set_cell(int row, int column, const QString& text, std::optional<Qt::GlobalColor> colour = std::nullopt);
};

} // namespace orvane
