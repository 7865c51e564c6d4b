#include "app/gui/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace orvane {

namespace {

// The width an item keeps on its line: its natural width, never below its minimum.
int natural_width(const QLayoutItem* item)
{
    return std::max(item->sizeHint().width(), item->minimumSize().width());
}

int natural_height(const QLayoutItem* item)
{
    return std::max(item->sizeHint().height(), item->minimumSize().height());
}

bool expands(const QLayoutItem* item)
{
    return (item->expandingDirections() & Qt::Horizontal) != 0;
}

} // namespace

FlowLayout::FlowLayout(Qt::Alignment vertical_alignment, QWidget* parent)
    : QLayout(parent)
    , vertical_alignment_(vertical_alignment)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // Narrow enough for one item per line; the height is that of the widest arrangement.
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty())
            size = size.expandedTo(QSize(natural_width(item), natural_height(item)));
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        width += natural_width(item);
        height = std::max(height, natural_height(item));
        ++visible;
    }
    width += std::max(0, visible - 1) * spacing();
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty())
            visible.append(item);
    }

    int top = area.top();
    for (qsizetype first = 0; first < visible.size();) {
        // Take as many items as fit at their natural width; a line always holds at least one.
        qsizetype end = first;
        int used = 0;
        int expanding = 0;
        int line_height = 0;
        while (end < visible.size()) {
            const int width = natural_width(visible[end]);
            if (end > first && used + gap + width > area.width())
                break;
            used += (end > first ? gap : 0) + width;
            expanding += expands(visible[end]) ? 1 : 0;
            line_height = std::max(line_height, natural_height(visible[end]));
            ++end;
        }
        if (apply) {
            int spare = std::max(0, area.width() - used);
            int left = area.left();
            for (qsizetype i = first; i < end; ++i) {
                QLayoutItem* item = visible[i];
                int width = natural_width(item);
                if (expanding > 0 && expands(item)) {
                    const int share = spare / expanding--;
                    width += share;
                    spare -= share;
                }
                width = std::min(width, area.right() + 1 - left);
                const int height = std::min(line_height, item->maximumSize().height());
                int y = top;
                if (vertical_alignment_ & Qt::AlignBottom)
                    y = top + line_height - height;
                else if (vertical_alignment_ & Qt::AlignVCenter)
                    y = top + (line_height - height) / 2;
                item->setGeometry(QRect(left, y, width, height));
                left += width + gap;
            }
        }
        top += line_height + gap;
        first = end;
    }
    const int height = top - area.top() - (visible.isEmpty() ? 0 : gap);
    const QMargins margins = contentsMargins();
    return height + margins.top() + margins.bottom();
}

} // namespace orvane
