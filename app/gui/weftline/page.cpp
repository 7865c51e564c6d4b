#include "app/gui/weftline/page.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/save_file.h"
#include "app/gui/weftline/details_panel.h"
#include "app/gui/weftline/legend.h"
#include "app/gui/weftline/map_view.h"
#include "app/gui/weftline/snmp_agents_dialog.h"
#include "app/gui/widgets/flow_layout.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/run_control.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/table_export.h"
#include "app/gui/widgets/wheel_guard.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/sentrova/monitor_store.h"
#include "app/modules/weftline/map_layout.h"
#include "app/modules/weftline/map_store.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QSvgGenerator>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace orvane {

namespace {

const QString GONE_DEVICE = QStringLiteral("That device is no longer in the inventory. Rescan to update the map.");
// The largest side of an exported picture, in pixels: a map of hundreds of nodes stays a file that opens.
constexpr int MAX_EXPORT_SIDE = 8000;

QPushButton* tool_button(const QString& text, const QString& name)
{
    return style::make_button(text, name, style::primary_button(QStringLiteral("8px 14px"), QStringLiteral("13px")));
}

QString seen_text(SeenState seen)
{
    switch (seen) {
    case SeenState::fresh:
        return QStringLiteral("New since the map was last marked seen");
    case SeenState::gone:
        return QStringLiteral("Gone: not found by the last rescan");
    case SeenState::known:
        break;
    }
    return QStringLiteral("Found by the last rescan");
}

QString kind_caption(const MapNode& node)
{
    switch (node.kind) {
    case NodeKind::this_machine:
        return QStringLiteral("This machine");
    case NodeKind::router:
        return QStringLiteral("Router");
    case NodeKind::switch_node:
        return QStringLiteral("Switch");
    case NodeKind::placeholder:
        return QStringLiteral("Placeholder");
    case NodeKind::host:
        break;
    }
    return node.unknown ? QStringLiteral("Host (not in the inventory)") : QStringLiteral("Host");
}

QString provenance_caption(Provenance provenance)
{
    switch (provenance) {
    case Provenance::same_link:
        return QStringLiteral("Same link (routing and neighbour tables)");
    case Provenance::route:
        return QStringLiteral("Route (traced)");
    case Provenance::snmp:
        return QStringLiteral("SNMP (forwarding table or LLDP)");
    case Provenance::user:
        return QStringLiteral("Set by hand");
    }
    return {};
}

} // namespace

WeftlinePage::WeftlinePage(QWidget* parent)
    : QWidget(parent), factory_([] { return network_discovery(); })
{
    qRegisterMetaType<QStringList>();
    build();
}

WeftlinePage::~WeftlinePage() = default;

void WeftlinePage::set_discovery_factory(MapWorker::Factory factory)
{
    factory_ = std::move(factory);
}

void WeftlinePage::set_findings_source(FindingsSource source)
{
    findings_ = std::move(source);
}

void WeftlinePage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(12);
    style::add_page_header(layout, QStringLiteral("Weftline"),
                           QStringLiteral("Network map: this machine, its gateways, routers, switches and devices"));

    auto* controls = new FlowLayout;
    btn_rescan = tool_button(QStringLiteral("Rescan"), QStringLiteral("btn_rescan"));
    btn_stop = style::make_button(QStringLiteral("Stop"), QStringLiteral("btn_stop"),
                                  style::stop_button(QStringLiteral("8px 14px"), QStringLiteral("13px")));
    btn_stop->setEnabled(false);
    search_input = new QLineEdit;
    search_input->setObjectName(QStringLiteral("search_input"));
    search_input->setPlaceholderText(QStringLiteral("Search name, address or MAC"));
    search_input->setClearButtonEnabled(true);
    search_input->setStyleSheet(style::input_field(style::InputWidget::line_edit, QStringLiteral("7px"),
                                                   QStringLiteral("200px")));
    filter_combo = new QComboBox;
    filter_combo->setObjectName(QStringLiteral("filter_combo"));
    filter_combo->addItem(QStringLiteral("Everything"), static_cast<int>(MapFilter::everything));
    filter_combo->addItem(QStringLiteral("Routers and switches"), static_cast<int>(MapFilter::infrastructure));
    filter_combo->addItem(QStringLiteral("Down"), static_cast<int>(MapFilter::down));
    filter_combo->addItem(QStringLiteral("Not in the inventory"), static_cast<int>(MapFilter::unknown));
    filter_combo->addItem(QStringLiteral("New or gone"), static_cast<int>(MapFilter::changed));
    filter_combo->setStyleSheet(style::input_field(style::InputWidget::combo_box, QStringLiteral("6px")));
    guard_against_wheel(filter_combo);
    btn_fit = tool_button(QStringLiteral("Fit"), QStringLiteral("btn_fit"));
    btn_relayout = tool_button(QStringLiteral("Re-layout"), QStringLiteral("btn_relayout"));
    btn_mark_seen = tool_button(QStringLiteral("Mark all seen"), QStringLiteral("btn_mark_seen"));
    btn_snmp = tool_button(QStringLiteral("SNMP agents\u2026"), QStringLiteral("btn_snmp"));
    btn_export = tool_button(QStringLiteral("Export\u2026"), QStringLiteral("btn_export"));
    btn_rescan->setToolTip(QStringLiteral("Trace the gateways and routers, ask the SNMP agents and redraw the map"));
    btn_stop->setToolTip(QStringLiteral("Stop the rescan; the map stays as it was"));
    btn_fit->setToolTip(QStringLiteral("Fit the whole map into the view"));
    btn_relayout->setToolTip(QStringLiteral("Lay the map out again, forgetting the places nodes were dragged to"));
    btn_mark_seen->setToolTip(QStringLiteral("Stop marking nodes as new or gone"));
    btn_snmp->setToolTip(QStringLiteral("The switches and routers to ask over SNMP, and their communities"));
    btn_export->setToolTip(QStringLiteral("Save the map as a PNG image or an SVG drawing"));
    for (QWidget* w : std::initializer_list<QWidget*>{btn_rescan, btn_stop, search_input, filter_combo, btn_fit,
                                                     btn_relayout, btn_mark_seen, btn_snmp, btn_export})
        controls->addWidget(w);
    layout->addLayout(controls);
    status_label = style::make_status_line();
    status_label->setObjectName(QStringLiteral("status_label"));
    layout->addWidget(status_label);

    scene_ = new MapScene(this);
    scene_->on_node_moved = [this](NodeItem& item) { on_node_moved(item); };
    view = new MapView(scene_);
    details = new WeftlineDetailsPanel;
    legend = new MapLegend;
    auto* side = new QWidget;
    auto* side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidget(details);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + style::scroll_bars());
    side_layout->addWidget(scroll, 1);
    side_layout->addWidget(legend);
    side->setMinimumWidth(legend->sizeHint().width());

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("weftline_splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(10);
    splitter->setStyleSheet(style::splitter_handle());
    splitter->addWidget(view);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({900, 340});
    layout->addWidget(splitter, 1);

    run_control_ = new RunControl({{btn_rescan}, btn_stop, status_label, nullptr, QStringLiteral("Stopping\u2026")}, this);

    connect(btn_rescan, &QPushButton::clicked, this, &WeftlinePage::start_rescan);
    connect(btn_stop, &QPushButton::clicked, this, &WeftlinePage::stop_rescan);
    connect(btn_fit, &QPushButton::clicked, view, &MapView::fit_all);
    connect(btn_relayout, &QPushButton::clicked, this, &WeftlinePage::relayout);
    connect(btn_mark_seen, &QPushButton::clicked, this, &WeftlinePage::mark_seen);
    connect(btn_snmp, &QPushButton::clicked, this, &WeftlinePage::edit_snmp_agents);
    connect(btn_export, &QPushButton::clicked, this, &WeftlinePage::export_map);
    connect(search_input, &QLineEdit::textChanged, this, [this] {
        search_index_ = -1;
        on_search();
    });
    connect(search_input, &QLineEdit::returnPressed, this, &WeftlinePage::on_search);
    connect(filter_combo, &QComboBox::currentIndexChanged, this, [this] {
        scene_->set_filter(static_cast<MapFilter>(filter_combo->currentData().toInt()));
    });
    connect(scene_, &QGraphicsScene::selectionChanged, this, &WeftlinePage::show_selected);
    connect(details->btn_scan_ports, &QPushButton::clicked, this, [this] {
        if (const StoredNode* node = scene_->map().find(selected_key()); node && !node->node.ips.isEmpty())
            Q_EMIT scan_ports_requested(node->node.ips.front());
    });
    connect(details->btn_check_web, &QPushButton::clicked, this, [this] {
        if (const StoredNode* node = scene_->map().find(selected_key()); node && !node->node.ips.isEmpty())
            Q_EMIT check_web_requested(QStringLiteral("http://") + node->node.ips.front() + QLatin1Char('/'));
    });
    connect(details->btn_add_monitor, &QPushButton::clicked, this, [this] {
        if (const auto device = selected_device())
            Q_EMIT add_monitor_requested(*device);
    });
    connect(details->btn_open_holdmere, &QPushButton::clicked, this, [this] {
        if (const auto device = selected_device())
            Q_EMIT open_in_holdmere_requested(*device);
    });
    connect(details->btn_set_parent, &QPushButton::clicked, this, &WeftlinePage::set_parent_from_combo);
    connect(details->btn_clear_parent, &QPushButton::clicked, this, &WeftlinePage::clear_parent);
    connect(details->btn_add_placeholder, &QPushButton::clicked, this, &WeftlinePage::add_placeholder);
    connect(details->btn_remove, &QPushButton::clicked, this, &WeftlinePage::remove_node);
    connect(details->btn_collapse, &QPushButton::clicked, this, &WeftlinePage::toggle_collapse);
    auto* find_key = new QShortcut(QKeySequence::Find, this);
    find_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find_key, &QShortcut::activated, this, [this] {
        search_input->setFocus();
        search_input->selectAll();
    });
    show_selected();
}

void WeftlinePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (loaded_ || rescan_running())
        return;
    loaded_ = true;
    // The first look draws from what this machine already knows (its tables and the inventory) without sending
    // anything; Rescan traces routed networks and asks SNMP agents.
    try {
        Session session = SessionLocal();
        if (MapStore::load(session).nodes.empty()) {
            std::atomic<bool> running{true};
            MapDiscovery(nullptr, nullptr).run(session, running);
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Error drawing the map: {}", e.what());
    }
    refresh();
    view->fit_all();
}

QHash<QString, MonitorState> WeftlinePage::monitor_states(const StoredMap& map) const
{
    QHash<QString, MonitorState> states;
    QHash<qint64, QString> by_device;
    QHash<QString, QString> by_ip;
    for (const StoredNode& node : map.nodes) {
        if (node.node.device_id)
            by_device.insert(*node.node.device_id, node.node.key);
        for (const QString& ip : node.node.ips)
            by_ip.insert(ip, node.node.key);
    }
    try {
        MonitorStore store;
        // A node is down when one of its monitors is, up when one is up, paused when all of them are.
        QHash<QString, std::pair<int, int>> counts; // key -> (monitors, paused)
        for (const Monitor& monitor : store.monitors()) {
            QString key = monitor.device_id ? by_device.value(*monitor.device_id) : QString();
            if (key.isEmpty())
                key = by_ip.value(monitor.kind == MonitorKind::web ? QUrl(monitor.target).host() : monitor.target);
            if (key.isEmpty())
                continue;
            auto& [all, paused] = counts[key];
            ++all;
            if (monitor.paused) {
                ++paused;
                continue;
            }
            const std::vector<Heartbeat> last = store.recent_heartbeats(monitor.id, 1);
            if (last.empty())
                continue;
            if (last.front().state == HeartbeatState::down)
                states[key] = MonitorState::down;
            else if (states.value(key) != MonitorState::down)
                states[key] = MonitorState::up;
        }
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            if (it->first == it->second && !states.contains(it.key()))
                states[it.key()] = MonitorState::paused;
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the monitors for the map: {}", e.what());
    }
    return states;
}

void WeftlinePage::refresh()
{
    const QString selected = selected_key();
    StoredMap map;
    try {
        Session session = SessionLocal();
        map = MapStore::load(session);
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the map: {}", e.what());
        status_label->setText(QStringLiteral("The map could not be read: ") + QString::fromUtf8(e.what()));
        return;
    }
    QHash<QString, int> findings;
    if (findings_) {
        const QHash<qint64, int> by_device = findings_();
        for (const StoredNode& node : map.nodes) {
            if (node.node.device_id && by_device.value(*node.node.device_id) > 0)
                findings.insert(node.node.key, by_device.value(*node.node.device_id));
        }
    }
    scene_->show_map(map, monitor_states(map), findings);
    scene_->set_filter(static_cast<MapFilter>(filter_combo->currentData().toInt()));
    if (!search_input->text().isEmpty())
        search_hits_ = scene_->search(search_input->text());
    if (!selected.isEmpty())
        select_node(selected);
    show_selected();
    if (!rescan_running()) {
        int fresh = 0;
        int gone = 0;
        for (const StoredNode& node : map.nodes) {
            fresh += node.seen == SeenState::fresh ? 1 : 0;
            gone += node.seen == SeenState::gone ? 1 : 0;
        }
        status_label->setText(map.nodes.empty() ? QStringLiteral("No map yet: press Rescan.")
                                                : QStringLiteral("%1 nodes, %2 new, %3 gone.")
                                                      .arg(map.nodes.size())
                                                      .arg(fresh)
                                                      .arg(gone));
    }
}

QString WeftlinePage::selected_key() const
{
    const QList<QGraphicsItem*> selected = scene_->selectedItems();
    for (QGraphicsItem* item : selected) {
        if (auto* node = dynamic_cast<NodeItem*>(item))
            return node->key();
    }
    return {};
}

void WeftlinePage::select_node(const QString& key)
{
    NodeItem* item = scene_->item(key);
    if (!item)
        return;
    scene_->clearSelection();
    item->setSelected(true);
    view->ensureVisible(item);
}

bool WeftlinePage::rescan_running() const
{
    return run_control_->is_running();
}

void WeftlinePage::start_rescan()
{
    if (rescan_running())
        return;
    auto* worker = new MapWorker(factory_, this);
    connect(worker, &MapWorker::rescan_finished, this, &WeftlinePage::on_rescan_finished);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    run_control_->start(worker, QStringLiteral("Rescanning\u2026"));
}

void WeftlinePage::stop_rescan()
{
    run_control_->stop();
}

void WeftlinePage::on_rescan_finished(int fresh, int gone, const QStringList& notes, const QString& error)
{
    const bool cancelled = run_control_->cancelled();
    run_control_->end();
    refresh();
    if (!error.isEmpty()) {
        status_label->setText(QStringLiteral("Rescan failed: ") + error);
        MessageBox::warning(this, QStringLiteral("Rescan Failed"), QStringLiteral("The map could not be rescanned: ") + error);
        return;
    }
    if (cancelled) {
        status_label->setText(QStringLiteral("Rescan stopped; the map was left as it was."));
        return;
    }
    QString text = QStringLiteral("Rescanned: %1 nodes, %2 new, %3 gone.").arg(scene_->node_items().size()).arg(fresh).arg(gone);
    if (!notes.isEmpty())
        text += QLatin1Char(' ') + notes.join(QStringLiteral("; ")) + QLatin1Char('.');
    status_label->setText(text);
}

void WeftlinePage::show_selected()
{
    const QString key = selected_key();
    const StoredNode* node = key.isEmpty() ? nullptr : scene_->map().find(key);
    for (QPushButton* button : {details->btn_scan_ports, details->btn_check_web, details->btn_add_monitor,
                                details->btn_open_holdmere, details->btn_set_parent, details->btn_clear_parent,
                                details->btn_add_placeholder, details->btn_remove, details->btn_collapse})
        button->setEnabled(false);
    details->parent_combo->clear();
    if (!node) {
        details->show_fields({}, {});
        return;
    }
    const MapNode& n = node->node;
    const NodeItem* item = scene_->item(key);
    const StoredNode* parent = scene_->map().find(node->parent_key);
    QHash<QString, QString> values;
    values.insert(QStringLiteral("Kind"), kind_caption(n));
    values.insert(QStringLiteral("Addresses"), n.ips.join(QStringLiteral(", ")));
    values.insert(QStringLiteral("MAC"), n.mac);
    values.insert(QStringLiteral("Parent"), parent ? parent->node.label : QString());
    values.insert(QStringLiteral("Link"), parent ? provenance_caption(node->provenance) : QString());
    values.insert(QStringLiteral("Monitors"), state_text(item->look().state));
    values.insert(QStringLiteral("Findings"), item->look().findings > 0
                                                  ? QStringLiteral("%1 open high").arg(item->look().findings)
                                                  : QString());
    values.insert(QStringLiteral("On the map"), seen_text(node->seen));
    details->show_fields(n.label, values);

    const bool has_ip = !n.ips.isEmpty() && n.kind != NodeKind::this_machine;
    details->btn_scan_ports->setEnabled(has_ip);
    details->btn_check_web->setEnabled(has_ip);
    details->btn_add_monitor->setEnabled(n.device_id.has_value());
    details->btn_open_holdmere->setEnabled(n.device_id.has_value());
    const bool root = n.key == THIS_MACHINE_KEY;
    details->btn_set_parent->setEnabled(!root);
    details->btn_clear_parent->setEnabled(node->user_parent && n.kind != NodeKind::placeholder);
    details->btn_add_placeholder->setEnabled(true);
    details->btn_remove->setEnabled(n.kind == NodeKind::placeholder || node->seen == SeenState::gone);
    details->btn_collapse->setEnabled(scene_->branch(key).size() > 1);
    details->btn_collapse->setText(scene_->is_collapsed(key) ? QStringLiteral("Expand") : QStringLiteral("Collapse"));
    if (!root) {
        for (const StoredNode& other : scene_->map().nodes) {
            if (other.node.key != key)
                details->parent_combo->addItem(other.node.label, other.node.key);
        }
        details->parent_combo->setCurrentIndex(details->parent_combo->findData(node->parent_key));
    }
}

std::optional<qint64> WeftlinePage::selected_device()
{
    const StoredNode* node = scene_->map().find(selected_key());
    if (!node || !node->node.device_id)
        return std::nullopt;
    try {
        Session session = SessionLocal();
        if (session.first<Device>("WHERE id = ?", {*node->node.device_id}))
            return node->node.device_id;
    } catch (const std::exception& e) {
        LOG_ERROR("Error reading the inventory: {}", e.what());
    }
    MessageBox::warning(this, QStringLiteral("Device Gone"), GONE_DEVICE);
    return std::nullopt;
}

bool WeftlinePage::change_map(const QString& title, const std::function<void(Session&)>& change)
{
    try {
        Session session = SessionLocal();
        change(session);
    } catch (const MapError& e) {
        MessageBox::warning(this, title, e.message());
        return false;
    } catch (const std::exception& e) {
        LOG_ERROR("Error changing the map: {}", e.what());
        MessageBox::warning(this, title, QStringLiteral("The map could not be changed: ") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void WeftlinePage::on_node_moved(NodeItem& item)
{
    const QString key = item.key();
    QPointF place = item.pos();
    // Let go on a placeholder: the node hangs under it, and is put just below it.
    QString target;
    for (QGraphicsItem* under : scene_->items(place)) {
        auto* node = dynamic_cast<NodeItem*>(under);
        if (node && node != &item && node->look().kind == NodeKind::placeholder) {
            target = node->key();
            place = node->pos() + QPointF(0, TreeLayout::LEVEL_HEIGHT);
        }
    }
    const bool changed = change_map(QStringLiteral("Cannot Move Node"), [&](Session& session) {
        if (!target.isEmpty())
            MapStore::set_parent(session, key, target);
        MapStore::set_positions(session, {{key, place}});
    });
    if (!target.isEmpty() || !changed) {
        // Redrawn once the drag's own events are done: the new line, or the node back where it was.
        QMetaObject::invokeMethod(this, [this, key] {
            refresh();
            select_node(key);
        }, Qt::QueuedConnection);
    }
}

void WeftlinePage::set_parent_from_combo()
{
    const QString key = selected_key();
    const QString parent = details->parent_combo->currentData().toString();
    if (key.isEmpty() || parent.isEmpty())
        return;
    if (change_map(QStringLiteral("Cannot Set Parent"), [&](Session& s) { MapStore::set_parent(s, key, parent); }))
        refresh();
}

void WeftlinePage::clear_parent()
{
    const QString key = selected_key();
    if (change_map(QStringLiteral("Cannot Set Parent"), [&](Session& s) { MapStore::clear_parent(s, key); }))
        refresh();
}

void WeftlinePage::add_placeholder()
{
    const QString parent = selected_key();
    if (parent.isEmpty())
        return;
    QString key;
    int number = 1;
    for (const StoredNode& node : scene_->map().nodes)
        number += node.node.kind == NodeKind::placeholder ? 1 : 0;
    if (change_map(QStringLiteral("Cannot Add Placeholder"), [&](Session& s) {
            key = MapStore::add_placeholder(s, QStringLiteral("Unmanaged switch %1").arg(number), parent);
        })) {
        refresh();
        select_node(key);
        status_label->setText(QStringLiteral("Placeholder added: drag devices onto it to hang them under it."));
    }
}

void WeftlinePage::remove_node()
{
    const QString key = selected_key();
    const StoredNode* node = scene_->map().find(key);
    if (!node)
        return;
    if (!MessageBox::confirm(this, QStringLiteral("Remove from Map"),
                             QStringLiteral("Remove \u201c%1\u201d from the map? Nodes under it go back to their "
                                            "discovered parents.")
                                 .arg(node->node.label),
                             QStringLiteral("Remove")))
        return;
    if (change_map(QStringLiteral("Cannot Remove"), [&](Session& s) { MapStore::remove_node(s, key); }))
        refresh();
}

void WeftlinePage::toggle_collapse()
{
    const QString key = selected_key();
    if (key.isEmpty())
        return;
    scene_->set_collapsed(key, !scene_->is_collapsed(key));
    show_selected();
}

void WeftlinePage::mark_seen()
{
    if (change_map(QStringLiteral("Cannot Change Map"), [](Session& s) { MapStore::mark_seen(s); }))
        refresh();
}

void WeftlinePage::relayout()
{
    if (change_map(QStringLiteral("Cannot Change Map"), [](Session& s) { MapStore::clear_positions(s); })) {
        refresh();
        view->fit_all();
    }
}

void WeftlinePage::on_search()
{
    search_hits_ = scene_->search(search_input->text());
    if (search_input->text().trimmed().isEmpty())
        return;
    if (search_hits_.isEmpty()) {
        status_label->setText(QStringLiteral("No node matches \u201c%1\u201d.").arg(search_input->text().trimmed()));
        return;
    }
    search_index_ = (search_index_ + 1) % search_hits_.size();
    const QString key = search_hits_.at(search_index_);
    // A match inside a collapsed branch opens the branch.
    for (const auto& node : scene_->map().nodes) {
        if (scene_->is_collapsed(node.node.key) && scene_->branch(node.node.key).contains(key) && node.node.key != key)
            scene_->set_collapsed(node.node.key, false);
    }
    select_node(key);
    status_label->setText(QStringLiteral("%1 of %2 matching nodes (Enter for the next).").arg(search_index_ + 1).arg(search_hits_.size()));
}

std::optional<QString> WeftlinePage::export_to(const QString& path)
{
    scene_->clearSelection();
    const QRectF bounds = scene_->itemsBoundingRect().adjusted(-30, -30, 30, 30);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(bounds.size().toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), bounds.size()));
        svg.setTitle(QStringLiteral("Orvane network map"));
        // Nodes cache their look as pictures for smooth panning; a drawing wants their shapes and text instead.
        for (NodeItem* item : scene_->node_items())
            item->setCacheMode(QGraphicsItem::NoCache);
        {
            QPainter painter(&svg);
            painter.fillRect(QRectF(QPointF(0, 0), bounds.size()), QColor(style::WINDOW_BACKGROUND));
            scene_->render(&painter, QRectF(QPointF(0, 0), bounds.size()), bounds);
        }
        for (NodeItem* item : scene_->node_items())
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    } else {
        const double scale = std::min(2.0, MAX_EXPORT_SIDE / std::max(bounds.width(), bounds.height()));
        QImage image((bounds.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return QStringLiteral("The map is too large to draw as a picture.");
        image.fill(QColor(style::WINDOW_BACKGROUND));
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            scene_->render(&painter, QRectF(QPointF(0, 0), image.size()), bounds);
        }
        image.save(&buffer, "PNG");
    }
    buffer.close();
    return save_file_atomically(path, bytes);
}

void WeftlinePage::export_map()
{
    const QString path = SaveDialog::ask(this, QStringLiteral("Export Map"),
                                         QDir::home().filePath(QStringLiteral("weftline-map.png")),
                                         QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
    if (path.isEmpty())
        return;
    if (const std::optional<QString> failure = export_to(path))
        MessageBox::warning(this, QStringLiteral("Export Failed"), *failure);
    else
        status_label->setText(QStringLiteral("Map exported to ") + path);
}

void WeftlinePage::edit_snmp_agents()
{
    auto* dialog = new SnmpAgentsDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace orvane
