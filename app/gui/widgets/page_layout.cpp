#include "app/gui/widgets/page_layout.h"

#include "app/gui/widgets/style.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace orvane {

namespace {

// Wide enough for about ten characters, or the header's own width when that is more.
constexpr int READABLE_COLUMN = 100;

// Watches the table's width: while the stretching columns would get less than readable, they keep that width as
// fixed sections (the table then scrolls sideways); once there is room again they stretch.
class ColumnKeeper final : public QObject {
public:
    ColumnKeeper(QTableWidget* table, QList<int> stretched)
        : QObject(table)
        , table_(table)
        , stretched_(std::move(stretched))
    {
        table->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    void fit()
    {
        QHeaderView* header = table_->horizontalHeader();
        int fixed = 0;
        int readable = READABLE_COLUMN;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            if (stretched_.contains(column))
                readable = std::max(readable, header->sectionSizeHint(column));
            else
                fixed += header->sectionSize(column);
        }
        const bool squeezed = table_->viewport()->width() - fixed < readable * static_cast<int>(stretched_.size());
        for (int column : stretched_) {
            header->setSectionResizeMode(column, squeezed ? QHeaderView::Interactive : QHeaderView::Stretch);
            if (squeezed)
                header->resizeSection(column, readable);
        }
    }

    QTableWidget* table_;
    QList<int> stretched_;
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

void keep_columns_readable(QTableWidget* table)
{
    QHeaderView* header = table->horizontalHeader();
    QList<int> stretched;
    for (int column = 0; column < header->count(); ++column) {
        if (header->sectionResizeMode(column) == QHeaderView::Stretch)
            stretched.append(column);
    }
    new ColumnKeeper(table, stretched);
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
