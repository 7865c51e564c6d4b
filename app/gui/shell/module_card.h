#pragma once

#include <QFrame>

class QLabel;

// Declared outside the orvane namespace on purpose: its style sheet selects the card by this class name,
// which a namespaced class would not report to the style engine.
// A module's card on the dashboard. The card of a module that has a page opens it (a click, or Enter or Space
// once the card has the focus) and shows a live line under its description.
class ModuleCard final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModuleCard)
public:
    // Narrow enough for four cards beside each other at the window's smallest size.
    static constexpr int MINIMUM_WIDTH = 180;
    static constexpr int MINIMUM_HEIGHT = 150;

    ModuleCard(const QString& title, const QString& description, bool opens_page = false, QWidget* parent = nullptr);

    bool opens_page() const { return opens_page_; }
    // The live line: counts from the inventory, with links (href "Module:search text") where a filtered page helps.
    void set_live_text(const QString& html);
    QLabel* live_label() const { return live_label_; }

Q_SIGNALS:
    void clicked();
    // A link of the live line, by its href.
    void link_activated(const QString& link);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool opens_page_;
    QLabel* live_label_ = nullptr;
};
