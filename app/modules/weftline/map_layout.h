#pragma once

#include <QHash>
#include <QPointF>
#include <QString>

#include <utility>
#include <vector>

namespace orvane {

// A tree drawn from its root downwards, each parent centred over its children. The graph is a tree by
// construction (one parent per node), so the layout needs no general graph drawing: it is linear in the nodes.
// What makes small networks unreadable is the one router with a hundred hosts on a single row, so a parent's
// leaf children are packed into a block of rows under it, and only children with children of their own stand side
// by side. Positions are node centres.
struct TreeLayout {
    static constexpr double CELL_WIDTH = 170;
    static constexpr double LEVEL_HEIGHT = 96;
    static constexpr double BRANCH_GAP = 30;

    // nodes: (key, parent key) pairs; an empty or unknown parent makes a root. Several roots stand side by side.
    static QHash<QString, QPointF> place(const std::vector<std::pair<QString, QString>>& nodes);
    // How many columns a block of `leaves` leaf children takes.
    static int leaf_columns(int leaves);
};

} // namespace orvane
