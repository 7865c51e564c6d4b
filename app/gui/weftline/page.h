#pragma once

#include "app/gui/weftline/map_scene.h"
#include "app/gui/weftline/map_worker.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QSplitter;

namespace orvane {

class MapLegend;
class MapView;
class RunControl;
class WeftlineDetailsPanel;

// The map of the network: this machine, its gateways, routers and switches and the inventory's devices as a tree,
// zoomed and panned; nodes dragged where the user wants them stay there; the selected node's details and actions;
// filter, search, collapse, export; the user's own parents and placeholders. A rescan runs off the GUI thread.
class WeftlinePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeftlinePage)
public:
    // Open high findings by inventory device id (the security checks fill it when present).
    using FindingsSource = std::function<QHash<qint64, int>()>;

    explicit WeftlinePage(QWidget* parent = nullptr);
    ~WeftlinePage() override;

    // Where rescans come from (tests give discoveries that send nothing).
    void set_discovery_factory(MapWorker::Factory factory);
    void set_findings_source(FindingsSource source);

    MapScene* scene() const { return scene_; }
    // The selected node's key; empty when none.
    QString selected_key() const;
    void select_node(const QString& key);
    bool rescan_running() const;
    // Writes the whole map as PNG, or as SVG for a path ending in ".svg"; the text of a failure, or nothing.
    std::optional<QString> export_to(const QString& path);

    QPushButton* btn_rescan = nullptr;
    QPushButton* btn_stop = nullptr;
    QLineEdit* search_input = nullptr;
    QComboBox* filter_combo = nullptr;
    QPushButton* btn_fit = nullptr;
    QPushButton* btn_relayout = nullptr;
    QPushButton* btn_mark_seen = nullptr;
    QPushButton* btn_snmp = nullptr;
    QPushButton* btn_export = nullptr;
    QLabel* status_label = nullptr;
    MapView* view = nullptr;
    QSplitter* splitter = nullptr;
    WeftlineDetailsPanel* details = nullptr;
    MapLegend* legend = nullptr;

Q_SIGNALS:
    // The details' actions: the main window opens the tool or page with the node's address or device.
    void scan_ports_requested(const QString& address);
    void check_web_requested(const QString& url);
    void add_monitor_requested(qint64 device_id);
    void open_in_holdmere_requested(qint64 device_id);

public Q_SLOTS:
    // Reads the stored map, the monitors' states and the findings, and draws them.
    void refresh();
    void start_rescan();
    void stop_rescan();
    void export_map();
    void edit_snmp_agents();
    void mark_seen();
    void relayout();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void show_selected();
    void on_rescan_finished(int fresh, int gone, const QStringList& notes, const QString& error);
    void on_node_moved(NodeItem& item);
    void on_search();
    void set_parent_from_combo();
    void clear_parent();
    void add_placeholder();
    void remove_node();
    void toggle_collapse();
    // The device of the selected node while it is still in the inventory; otherwise tells the user and refreshes.
    std::optional<qint64> selected_device();
    QHash<QString, MonitorState> monitor_states(const StoredMap& map) const;
    // Runs a change of the stored map; a failure is told in a box titled `title`. True when it succeeded.
    bool change_map(const QString& title, const std::function<void(Session&)>& change);

    MapScene* scene_ = nullptr;
    RunControl* run_control_ = nullptr;
    MapWorker::Factory factory_;
    FindingsSource findings_;
    bool loaded_ = false;
    QStringList search_hits_;
    int search_index_ = -1;
};

} // namespace orvane
