#pragma once

#include <QHash>
#include <QWidget>

class ModuleCard;
class QShowEvent;

namespace orvane {

struct DashboardCounts;

// The start page: the platform's modules as cards, four to a row. The card of a module that works opens its page
// and tells, in a live line read from the inventory whenever the page is shown, what that module holds.
class Dashboard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dashboard)
public:
    explicit Dashboard(QWidget* parent = nullptr);

    // The card of a module, by its title; null for none.
    ModuleCard* card(const QString& title) const { return cards_.value(title); }
    // The newest change the user has seen in the inventory's Changes view: the later ones count as new.
    qint64 seen_change_id() const { return seen_change_id_; }
    void set_seen_change_id(qint64 change_id) { seen_change_id_ = change_id; }

public Q_SLOTS:
    // Reads the counts again and rewrites the live lines.
    void refresh();

Q_SIGNALS:
    // A card was clicked: the window opens the module's page, with `search` in its search field when given (a
    // live line's link to the inventory's unknown devices).
    void module_requested(const QString& module, const QString& search = {});
    // The live line's new changes were clicked: the window opens the inventory's Changes view.
    void changes_requested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show_counts(const DashboardCounts& counts);

    QHash<QString, ModuleCard*> cards_;
    qint64 seen_change_id_ = 0;
};

} // namespace orvane
