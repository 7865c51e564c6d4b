#include "app/gui/widgets/page_layout.h"

#include "app/gui/widgets/style.h"
#include "app/gui/widgets/tool_tip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace orvane {

namespace {

// Wide enough for about ten characters, or the header's own width when that is more.
constexpr int READABLE_COLUMN = 100;
// The column that names a row (a URL, a name): wide enough for about thirty characters.
constexpr int READABLE_IDENTITY_COLUMN = 220;

// Watches the table's width: while the stretching columns would get less than readable, they keep that width as
// fixed sections (the table then scrolls sideways); once there is room again they stretch.
class ColumnKeeper final : public QObject {
public:
    ColumnKeeper(QTableWidget* table, QList<int> stretched, int identity_column)
        : QObject(table)
        , table_(table)
        , stretched_(std::move(stretched))
        , identity_column_(identity_column)
    {
        table->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        if (event->type() == QEvent::ToolTip)
            return show_elided_text(static_cast<QHelpEvent*>(event));
        return false;
    }

private:
    int readable_width(int column, int header_width) const
    {
        return std::max(column == identity_column_ ? READABLE_IDENTITY_COLUMN : READABLE_COLUMN, header_width);
    }

    void fit()
    {
        QHeaderView* header = table_->horizontalHeader();
        int fixed = 0;
        int widest = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            if (stretched_.contains(column))
                widest = std::max(widest, readable_width(column, header->sectionSizeHint(column)));
            else
                fixed += header->sectionSize(column);
        }
        // Stretching shares the room equally: each stretching column must get the widest readable width.
        const bool squeezed = table_->viewport()->width() - fixed < widest * static_cast<int>(stretched_.size());
        for (int column : stretched_) {
            header->setSectionResizeMode(column, squeezed ? QHeaderView::Interactive : QHeaderView::Stretch);
            if (squeezed)
                header->resizeSection(column, readable_width(column, header->sectionSizeHint(column)));
        }
    }

    // A cut-off cell without a tool tip of its own shows its whole text in one. A column drawn by its own delegate
    // (a strip of bars) is left to that delegate's tool tips.
    bool show_elided_text(QHelpEvent* event)
    {
        const QTableWidgetItem* item = table_->itemAt(event->pos());
        if (item == nullptr || !item->toolTip().isEmpty() || table_->itemDelegateForColumn(item->column()) != nullptr)
            return false;
        const QRect cell = table_->visualItemRect(item);
        // The cell's text margins, as the item delegate draws them.
        const int margins = 2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 1);
        if (table_->fontMetrics().horizontalAdvance(item->text()) <= cell.width() - margins) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), plain_tool_tip(item->text()), table_->viewport(), cell);
        return true;
    }

    QTableWidget* table_;
    QList<int> stretched_;
    int identity_column_;
};

} // namespace

QWidget* as_block(QLayout* layout)
{
    auto* block = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    block->setLayout(layout);
    return block;
}

void fit_to_rows(QTableWidget* table)
{
    const int content = table->horizontalHeader()->sizeHint().height() + table->verticalHeader()->length()
        + table->horizontalScrollBar()->sizeHint().height() + 2 * table->frameWidth();
    table->setMinimumHeight(std::min(content, style::COMPACT_TABLE_MAX_HEIGHT));
}

QWidget* captioned(const QString& caption, QWidget* field)
{
    auto* column = new QVBoxLayout;
    auto* label = new QLabel(caption);
    label->setStyleSheet(style::caption());
    column->addWidget(label);
    column->addWidget(field);
    QWidget* block = as_block(column);
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return block;
}

QScrollArea* scrolling_panel(QWidget* panel, const char* object_name)
{
    auto* area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(object_name));
    area->setWidget(panel);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes straight to the panel's fields; the area scrolls to whichever has the focus.
    area->setFocusPolicy(Qt::NoFocus);
    area->setStyleSheet(style::scroll_area());
    return area;
}

void keep_columns_readable(QTableWidget* table, int identity_column)
{
    QHeaderView* header = table->horizontalHeader();
    QList<int> stretched;
    for (int column = 0; column < header->count(); ++column) {
        if (header->sectionResizeMode(column) == QHeaderView::Stretch)
            stretched.append(column);
    }
    new ColumnKeeper(table, stretched, identity_column);
    table->setTextElideMode(Qt::ElideRight);
    table->setWordWrap(false);
}

ColumnWidthHold::ColumnWidthHold(QTableWidget* table) : table_(table)
{
    QHeaderView* header = table_->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->sectionResizeMode(column) == QHeaderView::ResizeToContents) {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            held_.append(column);
        }
    }
}

ColumnWidthHold::~ColumnWidthHold()
{
    QHeaderView* header = table_->horizontalHeader();
    for (int column : held_)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

void add_stop_keys(QWidget* page, const std::function<void()>& stop)
{
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        auto* shortcut = new QShortcut(keys, page);
        QObject::connect(shortcut, &QShortcut::activated, page, stop);
    }
}

} // namespace orvane
