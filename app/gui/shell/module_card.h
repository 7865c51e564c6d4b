#pragma once

#include <QFrame>

// Declared outside the orvane namespace on purpose: its style sheet selects the card by this class name,
// which a namespaced class would not report to the style engine.
class ModuleCard final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleCard)
public:
    ModuleCard(const QString& title, const QString& description, QWidget* parent = nullptr);
};
