#include "app/gui/sentrova/heartbeat_strip.h"

#include "app/core/text.h"
#include "app/gui/widgets/style.h"
#include "app/gui/widgets/tool_tip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace orvane {

namespace {

constexpr int SLOT = HeartbeatStripDelegate::BAR_WIDTH + HeartbeatStripDelegate::BAR_GAP;

} // namespace

void HeartbeatStrip::append(const Heartbeat& heartbeat)
{
    beats.push_back(heartbeat);
    if (beats.size() > static_cast<std::size_t>(LENGTH))
        beats.erase(beats.begin(), beats.end() - LENGTH);
}

QColor heartbeat_colour(HeartbeatState state)
{
    switch (state) {
    case HeartbeatState::up:
        return QColor(style::GREEN);
    case HeartbeatState::warning:
        return QColor(style::YELLOW);
    case HeartbeatState::down:
        return QColor(style::RED);
    }
    return QColor(style::SECONDARY_TEXT);
}

QString state_caption(HeartbeatState state)
{
    const QString text = state_text(state);
    return text.left(1).toUpper() + text.mid(1);
}

QString heartbeat_tool_tip(const Heartbeat& heartbeat)
{
    QString text = timestamp_text(heartbeat.checked_at_ms) + QStringLiteral("\n") + state_caption(heartbeat.state);
    if (heartbeat.latency_ms)
        text += QStringLiteral(", %1 ms").arg(*heartbeat.latency_ms, 0, 'f', 1);
    if (!heartbeat.message.isEmpty())
        text += QStringLiteral("\n") + heartbeat.message;
    return text;
}

QRect HeartbeatStripDelegate::bar_rect(const QRect& cell, int slot)
{
    const int height = std::max(4, cell.height() - 2 * MARGIN);
    return {cell.left() + MARGIN + slot * SLOT, cell.top() + (cell.height() - height) / 2, BAR_WIDTH, height};
}

std::optional<int> HeartbeatStripDelegate::bar_at(const QRect& cell, int x, int count)
{
    const int offset = x - cell.left() - MARGIN;
    if (offset < 0 || offset % SLOT >= BAR_WIDTH)
        return std::nullopt;
    // The newest bar is in the last slot; a short strip leaves its first slots empty.
    const int slot = offset / SLOT;
    const int index = slot - (HeartbeatStrip::LENGTH - count);
    if (slot >= HeartbeatStrip::LENGTH || index < 0 || index >= count)
        return std::nullopt;
    return index;
}

void HeartbeatStripDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const auto strip = index.data(STRIP_ROLE).value<HeartbeatStrip>();
    const int count = static_cast<int>(strip.beats.size());
    painter->save();
    painter->setPen(Qt::NoPen);
    for (int slot = 0; slot < HeartbeatStrip::LENGTH; ++slot) {
        const int beat = slot - (HeartbeatStrip::LENGTH - count);
        const QColor colour = beat >= 0 ? heartbeat_colour(strip.beats[static_cast<std::size_t>(beat)].state)
                                        : QColor(style::BORDER);
        painter->setBrush(colour);
        painter->drawRoundedRect(bar_rect(option.rect, slot), 1, 1);
    }
    painter->restore();
}

QSize HeartbeatStripDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {2 * MARGIN + HeartbeatStrip::LENGTH * SLOT, std::max(base.height(), 24)};
}

bool HeartbeatStripDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto strip = index.data(STRIP_ROLE).value<HeartbeatStrip>();
    const std::optional<int> bar = bar_at(option.rect, event->pos().x(), static_cast<int>(strip.beats.size()));
    if (!bar) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), plain_tool_tip(heartbeat_tool_tip(strip.beats[static_cast<std::size_t>(*bar)])),
                       view, view->visualRect(index));
    return true;
}

} // namespace orvane
