#include "app/gui/sentrova/holdmere_chooser.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/gui/widgets/message_box.h"
#include "app/gui/widgets/style.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace orvane {

namespace {

constexpr int CANDIDATE_ROLE = Qt::UserRole + 1;

} // namespace

HoldmereChooser::HoldmereChooser(MonitorStore& store, QWidget* parent) : QDialog(parent), store_(store)
{
    setObjectName(QStringLiteral("holdmere_chooser"));
    setWindowTitle(QStringLiteral("Add from Holdmere"));
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; }").arg(QString::fromLatin1(style::WINDOW_BACKGROUND)));
    resize(560, 480);

    auto* caption = new QLabel(QStringLiteral("Check what to monitor:"));
    caption->setStyleSheet(style::caption());
    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("chooser_tree"));
    tree->setHeaderHidden(true);
    tree->setStyleSheet(style::check_list());

    btn_add = new QPushButton(QStringLiteral("Add Monitors"));
    btn_add->setObjectName(QStringLiteral("btn_add"));
    btn_add->setStyleSheet(style::save_button(QStringLiteral("8px 20px"), {}, false));
    btn_add->setDefault(true);
    btn_cancel = new QPushButton(QStringLiteral("Cancel"));
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setStyleSheet(style::primary_button(QStringLiteral("8px 20px"), {}, false));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_add);
    buttons->addWidget(btn_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_SPACING, style::PAGE_SPACING, style::PAGE_SPACING, style::PAGE_SPACING);
    layout->setSpacing(10);
    layout->addWidget(caption);
    layout->addWidget(tree, 1);
    layout->addLayout(buttons);

    connect(btn_add, &QPushButton::clicked, this, &HoldmereChooser::add_checked);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    load();
}

void HoldmereChooser::load()
{
    const auto group = [this](const QString& title) {
        auto* item = new QTreeWidgetItem(tree, {title});
        QFont font = item->font(0);
        font.setBold(true);
        item->setFont(0, font);
        item->setFlags(Qt::ItemIsEnabled);
        item->setExpanded(true);
        return item;
    };
    std::vector<Monitor> existing;
    try {
        existing = store_.monitors();
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to read the monitors: {}", e.what());
    }
    // What is watched already is shown, and cannot be checked again: a second monitor of it would only double
    // its checks and its alerts.
    const auto add = [this, &existing](QTreeWidgetItem* parent, const Monitor& monitor, const QString& detail) {
        QString text = monitor.name;
        if (!detail.isEmpty() && detail != monitor.name)
            text += QStringLiteral(" (") + detail + QLatin1Char(')');
        auto* item = new QTreeWidgetItem(parent, {text});
        const auto watching = std::find_if(existing.begin(), existing.end(),
                                           [&monitor](const Monitor& other) { return same_watch(other, monitor); });
        const bool listed = std::any_of(candidates_.begin(), candidates_.end(),
                                        [&monitor](const Monitor& other) { return same_watch(other, monitor); });
        if (watching != existing.end() || listed) {
            item->setText(0, text + (watching != existing.end()
                                         ? QStringLiteral(" \u2014 already monitored as \u201c%1\u201d")
                                               .arg(watching->name)
                                         : QStringLiteral(" \u2014 listed above")));
            item->setFlags(Qt::ItemIsSelectable);
            return;
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, CANDIDATE_ROLE, static_cast<qulonglong>(candidates_.size()));
        candidates_.push_back(monitor);
    };
    try {
        Session session = SessionLocal();
        std::unordered_map<qint64, std::shared_ptr<Device>> devices_by_id;
        QTreeWidgetItem* devices = group(QStringLiteral("Devices (host monitors)"));
        for (const auto& device : session.query<Device>()) {
            if (device->id)
                devices_by_id.emplace(*device->id, device);
            const Monitor monitor = monitor_from_device(*device);
            add(devices, monitor, monitor.target);
        }
        const auto device_of = [&devices_by_id](const std::optional<qint64>& id) -> const Device* {
            const auto found = id ? devices_by_id.find(*id) : devices_by_id.end();
            return found == devices_by_id.end() ? nullptr : found->second.get();
        };
        QTreeWidgetItem* ports = group(QStringLiteral("Open ports (port monitors)"));
        for (const auto& port : session.query<OpenPort>()) {
            const Monitor monitor = monitor_from_open_port(*port, device_of(port->device_id));
            add(ports, monitor, monitor_target_text(monitor));
        }
        QTreeWidgetItem* web = group(QStringLiteral("Web services (web monitors)"));
        for (const auto& service : session.query<WebService>()) {
            const Monitor monitor = monitor_from_web_service(*service, device_of(service->device_id));
            add(web, monitor, monitor.target);
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to load Holdmere targets for monitors: {}", e.what());
    }
    tree->expandAll();
}

std::vector<Monitor> HoldmereChooser::checked_monitors() const
{
    std::vector<Monitor> monitors;
    for (int top = 0; top < tree->topLevelItemCount(); ++top) {
        const QTreeWidgetItem* group = tree->topLevelItem(top);
        for (int child = 0; child < group->childCount(); ++child) {
            const QTreeWidgetItem* item = group->child(child);
            if (item->data(0, CANDIDATE_ROLE).isValid() && item->checkState(0) == Qt::Checked)
                monitors.push_back(candidates_.at(item->data(0, CANDIDATE_ROLE).toULongLong()));
        }
    }
    return monitors;
}

void HoldmereChooser::add_checked()
{
    QStringList problems;
    for (int top = 0; top < tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* group = tree->topLevelItem(top);
        for (int child = 0; child < group->childCount(); ++child) {
            QTreeWidgetItem* item = group->child(child);
            if (!item->data(0, CANDIDATE_ROLE).isValid() || item->checkState(0) != Qt::Checked)
                continue;
            Monitor monitor = candidates_.at(item->data(0, CANDIDATE_ROLE).toULongLong());
            try {
                monitor.id = store_.add_monitor(monitor);
                added_.push_back(monitor);
                item->setCheckState(0, Qt::Unchecked);
                item->setDisabled(true); // stored: adding it again would make a second monitor
            } catch (const std::exception& e) {
                const auto* error = dynamic_cast<const MonitorError*>(&e);
                problems.append(item->text(0) + QStringLiteral(": ")
                                + (error ? error->message() : QString::fromUtf8(e.what())));
            }
        }
    }
    if (!problems.isEmpty()) {
        MessageBox::warning(this, QStringLiteral("Cannot Add Monitor"), problems.join(QLatin1Char('\n')));
        return;
    }
    accept();
}

} // namespace orvane
