#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QProgressBar;

namespace orvane {

// A running sweep's or scan's progress beside its status line: a thin bar and "done / total · N <answered>".
// Hidden until a run starts and again once it ends; the workers already send at most ten counts a second.
class RunProgress final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunProgress)
public:
    // answered_word names what the third count is ("live" hosts, "open" ports).
    explicit RunProgress(QString answered_word, QWidget* parent = nullptr);

    void start();
    void update_counts(int done, int total, int answered);
    void finish();

    QString counts_text() const;

private:
    QString format_counts(int done, int total, int answered) const;

    QString answered_word_;
    QProgressBar* bar_ = nullptr;
    QLabel* counts_ = nullptr;
};

// The status line with the run's progress after it, as one row of a page.
QHBoxLayout* status_row(QLabel* status_line, RunProgress* progress);

} // namespace orvane
