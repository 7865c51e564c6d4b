#include "app/modules/weftline/map_layout.h"

#include <algorithm>
#include <cmath>

namespace orvane {

int TreeLayout::leaf_columns(int leaves)
{
    if (leaves <= 6)
        return leaves;
    return std::min(leaves, std::max(6, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(leaves)) * 1.5))));
}

QHash<QString, QPointF> TreeLayout::place(const std::vector<std::pair<QString, QString>>& nodes)
{
    QHash<QString, int> index;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        index.insert(nodes[i].first, static_cast<int>(i));
    const int count = static_cast<int>(nodes.size());
    std::vector<std::vector<int>> children(count);
    std::vector<int> roots;
    for (int i = 0; i < count; ++i) {
        const auto parent = index.find(nodes[i].second);
        if (parent == index.end() || *parent == i)
            roots.push_back(i);
        else
            children[*parent].push_back(i);
    }
    // A parent link that goes round in a circle leaves its nodes unreachable from any root: they become roots.
    std::vector<bool> reached(count, false);
    std::vector<int> order; // parents before children
    const auto walk = [&](int root) {
        std::vector<int> stack{root};
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            if (reached[v])
                continue;
            reached[v] = true;
            order.push_back(v);
            for (int c : children[v])
                stack.push_back(c);
        }
    };
    for (int r : roots)
        walk(r);
    for (int i = 0; i < count; ++i) {
        if (!reached[i]) {
            roots.push_back(i);
            std::erase(children[index.value(nodes[i].second)], i);
            walk(i);
        }
    }

    // Widths bottom-up: a block of leaves, then each branch beside it.
    std::vector<double> width(count, CELL_WIDTH);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int v = *it;
        int leaves = 0;
        double branches = 0;
        for (int c : children[v]) {
            if (children[c].empty())
                ++leaves;
            else
                branches += width[c] + BRANCH_GAP;
        }
        const double block = leaf_columns(leaves) * CELL_WIDTH + (leaves > 0 ? BRANCH_GAP : 0);
        width[v] = std::max(CELL_WIDTH, block + branches - (leaves + branches > 0 ? BRANCH_GAP : 0));
    }

    QHash<QString, QPointF> positions;
    std::vector<QPointF> left_top(count); // the top-left corner of each subtree's box
    double x = 0;
    for (int r : roots) {
        left_top[r] = QPointF(x, 0);
        x += width[r] + BRANCH_GAP * 2;
    }
    for (int v : order) {
        const QPointF corner = left_top[v];
        positions.insert(nodes[v].first, QPointF(corner.x() + width[v] / 2, corner.y() + LEVEL_HEIGHT / 2));
        std::vector<int> leaves;
        std::vector<int> branches;
        for (int c : children[v])
            (children[c].empty() ? leaves : branches).push_back(c);
        const int columns = leaf_columns(static_cast<int>(leaves.size()));
        const double used = (leaves.empty() ? 0 : columns * CELL_WIDTH + BRANCH_GAP) +
                            [&] {
                                double w = 0;
                                for (int b : branches)
                                    w += width[b] + BRANCH_GAP;
                                return w;
                            }() -
                            (leaves.empty() && branches.empty() ? 0 : BRANCH_GAP);
        double cx = corner.x() + (width[v] - used) / 2;
        const double below = corner.y() + LEVEL_HEIGHT;
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            const int column = static_cast<int>(i) % columns;
            const int row = static_cast<int>(i) / columns;
            left_top[leaves[i]] = QPointF(cx + column * CELL_WIDTH, below + row * LEVEL_HEIGHT * 0.75);
        }
        if (!leaves.empty())
            cx += columns * CELL_WIDTH + BRANCH_GAP;
        for (int b : branches) {
            left_top[b] = QPointF(cx, below);
            cx += width[b] + BRANCH_GAP;
        }
    }
    return positions;
}

} // namespace orvane
