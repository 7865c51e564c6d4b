#pragma once

#include <QWidget>

class QPushButton;

// Declared outside the orvane namespace on purpose: style sheets select this widget by its class name,
// and a namespaced class would report "orvane::Sidebar" to the style engine.
class Sidebar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Sidebar)
public:
    explicit Sidebar(QWidget* parent = nullptr);

    QPushButton* create_nav_button(const QString& caption, bool checked = false);

    QPushButton* btn_dashboard = nullptr;
    QPushButton* btn_echolark = nullptr;
    QPushButton* btn_sockwell = nullptr;
    QPushButton* btn_holdmere = nullptr;
    QPushButton* btn_pagethrum = nullptr;
    QPushButton* btn_weftline = nullptr;
    QPushButton* btn_sentrova = nullptr;
    QPushButton* btn_bulwarx = nullptr;
    QPushButton* btn_settings = nullptr;
};
