#include "app/gui/shell/sidebar.h"

#include "app/core/version.h"

#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString SIDEBAR_STYLE = QStringLiteral(
    "Sidebar { background-color: #11111b; border-right: 1px solid #313244; }\n"
    "QPushButton { background-color: transparent; color: #a6adc8; text-align: left; padding: 12px 20px; "
    "border: none; border-radius: 6px; font-size: 14px; margin: 2px 10px; }\n"
    "QPushButton:hover { background-color: #313244; color: #cdd6f4; }\n"
    "QPushButton:checked { background-color: #89b4fa; color: #11111b; font-weight: bold; }\n"
    // The window's own sheet gives every widget the window colour; the name and version labels would
    // otherwise stand out as lighter bands across the column and its border.
    "QLabel { background-color: transparent; }\n"
    // A focused button shows a frame; the padding gives up the frame's pixel so that the caption stays put.
    "QPushButton:focus { border: 1px solid #cdd6f4; padding: 11px 19px; }");

} // namespace

Sidebar::Sidebar(QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(220);
    // A QWidget subclass draws no style-sheet background of its own; without this the column would show
    // the window colour instead of its darker background and right border.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(SIDEBAR_STYLE);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 30, 0, 20);
    layout->setSpacing(5);

    auto* product = new QLabel(QStringLiteral("Orvane"));
    product->setObjectName(QStringLiteral("product_label"));
    product->setStyleSheet(
        QStringLiteral("color: #89b4fa; font-size: 24px; font-weight: bold; padding-bottom: 0px; padding-left: 20px;"));
    layout->addWidget(product);

    auto* version = new QLabel(QString::fromLatin1(orvane::VERSION));
    version->setObjectName(QStringLiteral("version_label"));
    version->setStyleSheet(QStringLiteral("color: #a6adc8; font-size: 12px; padding-bottom: 20px; padding-left: 20px;"));
    layout->addWidget(version);

    btn_dashboard = create_nav_button(QStringLiteral("Dashboard"), true);
    btn_echolark = create_nav_button(QStringLiteral("Echolark"));
    btn_sockwell = create_nav_button(QStringLiteral("Sockwell"));
    btn_holdmere = create_nav_button(QStringLiteral("Holdmere"));
    btn_pagethrum = create_nav_button(QStringLiteral("Pagethrum"));
    btn_weftline = create_nav_button(QStringLiteral("Weftline"));
    btn_sentrova = create_nav_button(QStringLiteral("Sentrova"));
    btn_bulwarx = create_nav_button(QStringLiteral("Bulwarx"));
    btn_settings = create_nav_button(QStringLiteral("Settings"));

    for (auto* button : {btn_dashboard, btn_echolark, btn_sockwell, btn_holdmere, btn_pagethrum, btn_weftline,
                         btn_sentrova, btn_bulwarx})
        layout->addWidget(button);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(btn_settings);
}

QPushButton* Sidebar::create_nav_button(const QString& caption, bool checked)
{
    auto* button = new QPushButton(caption);
    button->setCheckable(true);
    button->setChecked(checked);
    return button;
}
