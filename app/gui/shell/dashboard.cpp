#include "app/gui/shell/dashboard.h"

#include "app/core/logger.h"
#include "app/gui/shell/dashboard_counts.h"
#include "app/gui/shell/module_card.h"
#include "app/gui/widgets/style.h"

#include <QGridLayout>
#include <QLocale>
#include <QStringList>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace orvane {

namespace {

constexpr int CARDS_PER_ROW = 4;

struct ModuleEntry {
    const char* title;
    const char* description;
    bool built; // the module works: its card opens its page and has a live line
};

const std::array<ModuleEntry, 8> MODULES{{
    {"Echolark", "IP discovery and active host detection module.", true},
    {"Sockwell", "Comprehensive port scanning and service identification.", true},
    {"Holdmere", "Persistent device inventory and asset management.", true},
    {"Weftline", "Visual, interactive network topology mapping.", true},
    {"Sentrova", "Uptime and latency monitoring for critical network assets.", true},
    {"Pagethrum", "Website, API, and SSL certificate health checks.", true},
    {"Bulwarx", "Basic security checks and vulnerability scanning.", true},
    {"Cratelens", "Overview of Docker, LXC, and Proxmox environments.", false},
}};

const QString COMING_SOON = QStringLiteral(" (Coming soon)");

const QString SCROLL_STYLE = QStringLiteral(
    "QScrollArea { border: none; background-color: transparent; }\n"
    "QScrollBar:vertical { border: none; background: #1e1e2e; width: 10px; border-radius: 5px; }\n"
    "QScrollBar::handle:vertical { background: #313244; border-radius: 5px; }\n"
    "QScrollBar::handle:vertical:hover { background: #45475a; }");

// "1 device" or "12 devices", with the locale's digit grouping.
QString count_of(int count, const char* one, const char* many)
{
    return QLocale().toString(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

// The link of the Holdmere card's new changes to the inventory's Changes view.
const QString CHANGES_LINK = QStringLiteral("changes:");

// A link of a live line.
QString live_link(const QString& href, const QString& text)
{
    return QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
        .arg(href, QLatin1String(style::ACCENT), text);
}

// A link of a live line to the inventory's page with `search` in its search field ("Holdmere:TEXT").
QString inventory_link(const QString& text, const QString& search)
{
    return live_link(QStringLiteral("Holdmere:") + search, text);
}

} // namespace

Dashboard::Dashboard(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(30);
    style::add_page_header(layout, QStringLiteral("Orvane Dashboard"),
                           QStringLiteral("Network discovery, mapping and monitoring platform by Kestrome"));

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cards_scroll"));
    scroll->setWidgetResizable(true);
    // The cards shrink to fit the width; only a short window scrolls, downwards.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(SCROLL_STYLE + QLatin1Char('\n') + style::scroll_bars());

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cards_content"));
    content->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto* grid = new QGridLayout(content);
    grid->setSpacing(20);
    grid->setAlignment(Qt::AlignTop);

    int row = 0;
    int column = 0;
    for (const ModuleEntry& module : MODULES) {
        const QString title = QString::fromUtf8(module.title);
        QString description = QString::fromUtf8(module.description);
        if (!module.built)
            description += COMING_SOON;
        auto* card = new ModuleCard(title, description, module.built);
        card->setObjectName(title.toLower() + QStringLiteral("_card"));
        connect(card, &ModuleCard::clicked, this, [this, title] { Q_EMIT module_requested(title); });
        connect(card, &ModuleCard::link_activated, this, [this](const QString& href) {
            if (href == CHANGES_LINK) {
                Q_EMIT changes_requested();
                return;
            }
            Q_EMIT module_requested(href.section(QLatin1Char(':'), 0, 0), href.section(QLatin1Char(':'), 1));
        });
        cards_.insert(title, card);
        grid->addWidget(card, row, column);
        if (++column == CARDS_PER_ROW) {
            column = 0;
            ++row;
        }
    }
    for (int c = 0; c < CARDS_PER_ROW; ++c)
        grid->setColumnStretch(c, 1);

    scroll->setWidget(content);
    layout->addWidget(scroll);
}

void Dashboard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void Dashboard::refresh()
{
    try {
        show_counts(read_dashboard_counts(QDateTime::currentDateTimeUtc(), seen_change_id_));
    } catch (const std::exception& e) {
        // The cards keep their descriptions; the lines say nothing rather than something wrong.
        LOG_ERROR("Failed to read the dashboard's counts: {}", e.what());
        for (ModuleCard* card : std::as_const(cards_))
            card->set_live_text({});
    }
}

void Dashboard::show_counts(const DashboardCounts& counts)
{
    const QLocale locale;
    const QString unknown = counts.unknown_devices > 0
        ? QStringLiteral(", ") + inventory_link(locale.toString(counts.unknown_devices) + QStringLiteral(" unknown"),
                                      QStringLiteral("Unclassified"))
        : QString();
    cards_.value(QStringLiteral("Echolark"))
        ->set_live_text(counts.devices == 0 ? QStringLiteral("No devices found yet.")
                                            : count_of(counts.devices, "device", "devices") + QStringLiteral(" found")
                                                  + unknown);
    // A second line: what the watches found that the user has not looked at yet.
    QStringList watched;
    if (counts.devices > 0 && counts.not_known_devices > 0)
        watched << locale.toString(counts.not_known_devices) + QStringLiteral(" not marked Known");
    if (counts.new_changes > 0)
        watched << live_link(CHANGES_LINK, count_of(counts.new_changes, "new change", "new changes"));
    cards_.value(QStringLiteral("Holdmere"))
        ->set_live_text((counts.devices == 0 ? QStringLiteral("The inventory is empty.")
                                             : count_of(counts.devices, "device", "devices") + unknown)
                        + (watched.isEmpty() ? QString() : QStringLiteral("<br>") + watched.join(QStringLiteral(", "))));
    cards_.value(QStringLiteral("Sockwell"))
        ->set_live_text(counts.open_ports == 0
                            ? QStringLiteral("No open ports saved yet.")
                            : count_of(counts.open_ports, "open port", "open ports") + QStringLiteral(" saved on ")
                                  + count_of(counts.port_devices, "device", "devices"));
    QString web = counts.web_services == 0 ? QStringLiteral("No web services saved yet.")
                                           : count_of(counts.web_services, "web service", "web services");
    if (counts.web_services > 0) {
        web += QStringLiteral(", ")
            + count_of(counts.certificates_expiring, "certificate", "certificates")
            + QStringLiteral(" expiring within %1 days").arg(Monitor{}.cert_notice_days);
        if (counts.certificates_expired > 0)
            web += QStringLiteral(", %1 expired").arg(locale.toString(counts.certificates_expired));
    }
    cards_.value(QStringLiteral("Pagethrum"))->set_live_text(web);
    cards_.value(QStringLiteral("Sentrova"))
        ->set_live_text(counts.monitors.total == 0 ? QStringLiteral("No monitors yet.")
                                                   : monitor_counts_text(counts.monitors));
    QString map = counts.map_nodes == 0 ? QStringLiteral("No map yet.")
                                        : count_of(counts.map_nodes, "node", "nodes") + QStringLiteral(" on the map");
    if (counts.new_map_nodes > 0)
        map += QStringLiteral(", %1 new").arg(locale.toString(counts.new_map_nodes));
    cards_.value(QStringLiteral("Weftline"))->set_live_text(map);
    cards_.value(QStringLiteral("Bulwarx"))
        ->set_live_text(counts.open_findings == 0
                            ? QStringLiteral("No open findings.")
                            : count_of(counts.open_findings, "open finding", "open findings")
                                  + QStringLiteral(" (%1 high) on ").arg(locale.toString(counts.high_findings))
                                  + count_of(counts.finding_devices, "device", "devices"));
}

} // namespace orvane
