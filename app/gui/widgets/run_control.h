#pragma once

#include "app/gui/widgets/run_progress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace orvane {

// The life of one background worker on a tool page. While a run goes on, the page's inputs are off, its Stop button
// is on and its progress shows; Stop asks the worker to end and marks the run cancelled, so that what still arrives
// is dropped; once the worker has sent its final signal the page calls end() and gets its controls back. A page that
// goes while its worker runs stops it and waits for it (the workers end within their promised limits).
class RunControl final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunControl)
public:
    struct Controls {
        QList<QWidget*> inputs;  // off while a run goes on, the start button among them
        QPushButton* stop_button = nullptr;
        QLabel* status_line = nullptr;
        RunProgress* progress = nullptr;  // a page without counts has none
        QString stopping_text;           // the status line's text once Stop is pressed
    };

    explicit RunControl(Controls controls, QObject* parent = nullptr);
    ~RunControl() override;

    // Hands the controls to `worker`'s run, connects its progress signals and starts it. The page connects the
    // worker's own results and final signal before it calls this.
    template <class Worker>
    void start(Worker* worker, const QString& status_text)
    {
        begin(worker, status_text, [worker] { worker->stop(); });
        connect(worker, &Worker::progress_update, this, &RunControl::show_progress_text);
        if constexpr (requires { &Worker::progress_counts; }) {
            if (controls_.progress != nullptr)
                connect(worker, &Worker::progress_counts, controls_.progress, &RunProgress::update_counts);
        }
        worker->start();
    }

    // Stop pressed: false when no run goes on; otherwise the run is cancelled and its worker asked to end.
    bool stop();
    // The worker's final signal arrived: the progress goes and the inputs come back.
    void end();

    // Between start() and end().
    bool is_running() const;
    // Stop was pressed during the current or last run.
    bool cancelled() const { return cancelled_; }

public Q_SLOTS:
    // A worker's progress text, unless the run was stopped (it must not hide the stopping text).
    void show_progress_text(const QString& text);

Q_SIGNALS:
    // A worker's progress text was handled: the status line shows it, or the stopping text still stands. Connected
    // before a run starts, it sees every report (the worker's own signal may fire before one can connect to it).
    void progress_reported();

private:
    void begin(QThread* worker, const QString& status_text, std::function<void()> stop_worker);
    void set_running_controls(bool running);

    Controls controls_;
    QPointer<QThread> worker_;
    std::function<void()> stop_worker_;
    bool running_ = false;
    bool cancelled_ = false;
};

} // namespace orvane
