#include "app/gui/widgets/run_control.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace orvane {

RunControl::RunControl(Controls controls, QObject* parent) : QObject(parent), controls_(std::move(controls))
{
    controls_.stop_button->setEnabled(false);
}

RunControl::~RunControl()
{
    // A run still going when its page goes must not outlive the page.
    if (worker_ != nullptr && worker_->isRunning()) {
        worker_->disconnect(parent());
        stop_worker_();
        worker_->wait();
    }
}

void RunControl::begin(QThread* worker, const QString& status_text, std::function<void()> stop_worker)
{
    worker_ = worker;
    stop_worker_ = std::move(stop_worker);
    running_ = true;
    cancelled_ = false;
    set_running_controls(true);
    controls_.status_line->setText(status_text);
    if (controls_.progress != nullptr)
        controls_.progress->start();
}

bool RunControl::stop()
{
    if (!is_running())
        return false;
    cancelled_ = true;
    controls_.status_line->setText(controls_.stopping_text);
    controls_.stop_button->setEnabled(false);
    stop_worker_();
    return true;
}

void RunControl::end()
{
    if (controls_.progress != nullptr)
        controls_.progress->finish();
    running_ = false;
    set_running_controls(false);
}

bool RunControl::is_running() const
{
    return running_;
}

void RunControl::show_progress_text(const QString& text)
{
    if (!(running_ && cancelled_))
        controls_.status_line->setText(text);
    Q_EMIT progress_reported();
}

void RunControl::set_running_controls(bool running)
{
    for (QWidget* input : std::as_const(controls_.inputs))
        input->setEnabled(!running);
    controls_.stop_button->setEnabled(running);
}

} // namespace orvane
