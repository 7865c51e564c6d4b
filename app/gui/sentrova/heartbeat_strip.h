#pragma once

#include "app/modules/sentrova/monitor.h"

#include <QColor>
#include <QMetaType>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace orvane {

// A monitor's newest heartbeats, oldest first, as the monitor list's strip shows them.
struct HeartbeatStrip {
    static constexpr int LENGTH = 40;
    std::vector<Heartbeat> beats;

    // Adds a heartbeat at the new end and lets the oldest go once there are LENGTH.
    void append(const Heartbeat& heartbeat);
};

// The theme's colour of a state: green up, yellow warning, red down.
QColor heartbeat_colour(HeartbeatState state);

// A state as the page writes it: "Up", "Down", "Warning".
QString state_caption(HeartbeatState state);

// The tool tip of one strip cell: when it was checked, the result with its latency, and the checker's message.
QString heartbeat_tool_tip(const Heartbeat& heartbeat);

// Draws a strip cell (the item's data under STRIP_ROLE) as LENGTH small bars, the newest on the right, and shows
// the tool tip of the bar under the mouse.
class HeartbeatStripDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int STRIP_ROLE = Qt::UserRole + 1;
    static constexpr int BAR_WIDTH = 3;
    static constexpr int BAR_GAP = 1;
    static constexpr int MARGIN = 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The bar drawn at x in a cell, as an index into a strip of `count` beats; none between or beside the bars.
    static std::optional<int> bar_at(const QRect& cell, int x, int count);
    static QRect bar_rect(const QRect& cell, int slot);
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::HeartbeatStrip)
