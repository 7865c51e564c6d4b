#include "app/gui/shell/dashboard.h"

#include "app/gui/shell/module_card.h"
#include "app/gui/widgets/style.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace orvane {

namespace {

constexpr int CARDS_PER_ROW = 4;

const std::array<std::pair<const char*, const char*>, 8> MODULES{{
    {"Echolark", "IP discovery and active host detection module. (Coming soon)"},
    {"Sockwell", "Comprehensive port scanning and service identification. (Coming soon)"},
    {"Holdmere", "Persistent device inventory and asset management. (Coming soon)"},
    {"Weftline", "Visual, interactive network topology mapping. (Coming soon)"},
    {"Sentrova", "Uptime and latency monitoring for critical network assets. (Coming soon)"},
    {"Pagethrum", "Website, API, and SSL certificate health checks. (Coming soon)"},
    {"Bulwarx", "Basic security checks and vulnerability scanning. (Coming soon)"},
    {"Cratelens", "Overview of Docker, LXC, and Proxmox environments. (Coming soon)"},
}};

const QString SCROLL_STYLE = QStringLiteral(
    "QScrollArea { border: none; background-color: transparent; }\n"
    "QScrollBar:vertical { border: none; background: #1e1e2e; width: 10px; border-radius: 5px; }\n"
    "QScrollBar::handle:vertical { background: #313244; border-radius: 5px; }\n"
    "QScrollBar::handle:vertical:hover { background: #45475a; }");

} // namespace

Dashboard::Dashboard(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN, style::PAGE_MARGIN);
    layout->setSpacing(30);
    style::add_page_header(layout, QStringLiteral("Orvane Dashboard"),
                           QStringLiteral("Network discovery, mapping and monitoring platform by Kestrome"));

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cards_scroll"));
    scroll->setWidgetResizable(true);
    // The sideways scroll bar of a narrow window and the corner get the theme's look too.
    scroll->setStyleSheet(SCROLL_STYLE + QLatin1Char('\n') + style::scroll_bars());

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cards_content"));
    content->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto* grid = new QGridLayout(content);
    grid->setSpacing(20);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    int row = 0;
    int column = 0;
    for (const auto& [title, description] : MODULES) {
        grid->addWidget(new ModuleCard(QString::fromUtf8(title), QString::fromUtf8(description)), row, column);
        if (++column == CARDS_PER_ROW) {
            column = 0;
            ++row;
        }
    }

    scroll->setWidget(content);
    layout->addWidget(scroll);
}

} // namespace orvane
