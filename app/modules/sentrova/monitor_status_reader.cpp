#include "app/modules/sentrova/monitor_status_reader.h"

#include "app/core/logger.h"

#include <QElapsedTimer>

#include <exception>
#include <memory>

namespace orvane {

namespace {

// The reader's half on its thread: the store is opened there, on first need, and tried again after a failure.
class StatusWorker final : public QObject {
    Q_OBJECT
public:
    StatusWorker(Engine engine, std::shared_ptr<std::atomic<qint64>> last_read_ms)
        : engine_(std::move(engine)), last_read_ms_(std::move(last_read_ms))
    {
    }

public Q_SLOTS:
    void read(qint64 now_ms, quint64 tag)
    {
        QElapsedTimer took;
        took.start();
        try {
            if (!store_)
                store_ = std::make_unique<MonitorStore>(engine_);
            std::vector<MonitorStatus> statuses = store_->statuses(now_ms);
            last_read_ms_->store(took.elapsed());
            Q_EMIT read_done(statuses, tag);
        } catch (const std::exception& e) {
            store_.reset();
            Q_EMIT failed(QString::fromUtf8(e.what()));
        }
    }

Q_SIGNALS:
    void read_done(const std::vector<orvane::MonitorStatus>& statuses, quint64 tag);
    void failed(const QString& reason);

private:
    Engine engine_;
    std::shared_ptr<std::atomic<qint64>> last_read_ms_;
    std::unique_ptr<MonitorStore> store_;
};

} // namespace

MonitorStatusReader::MonitorStatusReader(Engine engine, QObject* parent)
    : QObject(parent)
    , worker_(new StatusWorker(std::move(engine), last_read_ms_))
{
    qRegisterMetaType<std::vector<MonitorStatus>>();
    thread_.setObjectName(QStringLiteral("sentrova-status"));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    auto* worker = static_cast<StatusWorker*>(worker_);
    connect(worker, &StatusWorker::read_done, this, [this](const std::vector<MonitorStatus>& statuses, quint64 tag) {
        finished();
        Q_EMIT statuses_read(statuses, tag);
    });
    connect(worker, &StatusWorker::failed, this, [this](const QString& reason) {
        LOG_ERROR("Failed to read the monitors: {}", reason.toStdString());
        finished();
        Q_EMIT read_failed(reason);
    });
    thread_.start();
}

MonitorStatusReader::~MonitorStatusReader()
{
    thread_.quit();
    thread_.wait();
}

void MonitorStatusReader::request(qint64 now_ms, quint64 tag)
{
    if (busy_)
        pending_ = Request{now_ms, tag};
    else
        start_read({now_ms, tag});
}

void MonitorStatusReader::start_read(Request request)
{
    busy_ = true;
    auto* worker = static_cast<StatusWorker*>(worker_);
    QMetaObject::invokeMethod(
        worker, [worker, request] { worker->read(request.now_ms, request.tag); }, Qt::QueuedConnection);
}

void MonitorStatusReader::finished()
{
    busy_ = false;
    if (pending_) {
        const Request next = *pending_;
        pending_.reset();
        start_read(next);
    }
}

} // namespace orvane

#include "monitor_status_reader.moc"
