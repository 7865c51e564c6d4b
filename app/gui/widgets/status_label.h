#pragma once

#include <QLabel>

namespace orvane {

// A one-line status that never widens its page: a text longer than the room it has (a long URL being checked)
// is shortened in the middle, with the whole text in its tool tip.
class StatusLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusLabel)
public:
    explicit StatusLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane
