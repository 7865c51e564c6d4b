#pragma once

#include "app/core/database.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// Reads every monitor's status on a thread of its own, with a connection of its own, so that a long history or
// a thousand monitors never hold up the window. Its signals arrive on the thread that made it.
class MonitorStatusReader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorStatusReader)
public:
    explicit MonitorStatusReader(Engine engine, QObject* parent = nullptr);
    // Waits for a read that is under way.
    ~MonitorStatusReader() override;

    // Reads the statuses as of now_ms; `tag` comes back with them. A request made during a read is served by one
    // more read after it, however many come meanwhile (with the last one's time and tag).
    void request(qint64 now_ms, quint64 tag = 0);
    bool busy() const { return busy_; }
    // How long the last read took.
    qint64 last_read_ms() const { return last_read_ms_->load(); }

Q_SIGNALS:
    void statuses_read(const std::vector<orvane::MonitorStatus>& statuses, quint64 tag);
    void read_failed(const QString& reason);

private:
    struct Request {
        qint64 now_ms = 0;
        quint64 tag = 0;
    };

    void start_read(Request request);
    void finished();

    // Written by the worker, so made before it.
    std::shared_ptr<std::atomic<qint64>> last_read_ms_ = std::make_shared<std::atomic<qint64>>(0);
    QThread thread_;
    QObject* worker_; // lives on thread_, deleted there when it finishes
    bool busy_ = false;
    std::optional<Request> pending_;
};

} // namespace orvane

Q_DECLARE_METATYPE(std::vector<orvane::MonitorStatus>)
