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
    const auto add = [this](QTreeWidgetItem* parent, const QString& text, const Monitor& monitor) {
        auto* item = new QTreeWidgetItem(parent, {text});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, CANDIDATE_ROLE, static_cast<qulonglong>(candidates_.size()));
        candidates_.push_back(monitor);
    };
    try {
        Session session = SessionLocal();
        QTreeWidgetItem* devices = group(QStringLiteral("Devices (host monitors)"));
        for (const auto& device : session.query<Device>()) {
            const Monitor monitor = monitor_from_device(*device);
            add(devices, monitor.name == monitor.target ? monitor.target : monitor.name + QStringLiteral(" (") + monitor.target + QLatin1Char(')'), monitor);
        }
        QTreeWidgetItem* ports = group(QStringLiteral("Open ports (port monitors)"));
        for (const auto& port : session.query<OpenPort>()) {
            const Monitor monitor = monitor_from_open_port(*port);
            const QString service = port->service_guess.value_or(QString());
            add(ports, service.isEmpty() ? monitor.name : monitor.name + QStringLiteral(" (") + service + QLatin1Char(')'), monitor);
        }
        QTreeWidgetItem* web = group(QStringLiteral("Web services (web monitors)"));
        for (const auto& service : session.query<WebService>())
            add(web, monitor_from_web_service(*service).name, monitor_from_web_service(*service));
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
            if (item->checkState(0) == Qt::Checked)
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
            if (item->checkState(0) != Qt::Checked)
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
