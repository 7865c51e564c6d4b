#pragma once

#include <QLayout>
#include <QList>

namespace orvane {

// A row of controls that wraps onto further lines when the width cannot hold them all, instead of squeezing
// them below their natural width. Each line keeps its items at their natural width and gives the rest of the
// line to the items that expand horizontally; items lower than their line sit at `vertical_alignment`.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(Qt::Alignment vertical_alignment = Qt::AlignVCenter, QWidget* parent = nullptr);
    ~FlowLayout() override;
    Q_DISABLE_COPY_MOVE(FlowLayout)

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    Qt::Alignment vertical_alignment_;
};

} // namespace orvane
