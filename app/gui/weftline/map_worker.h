#pragma once

#include "app/modules/weftline/map_discovery.h"

#include <QMetaType>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

namespace orvane {

// One rescan of the map off the GUI thread, in a session of its own.
class MapWorker final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapWorker)
public:
    using Factory = std::function<MapDiscovery()>;

    explicit MapWorker(Factory factory, QObject* parent = nullptr);

    void stop();

Q_SIGNALS:
    void progress_update(const QString& text);
    // Exactly once: how many nodes are new and gone, what the user should know, and the failure's text if any.
    void rescan_finished(int fresh, int gone, const QStringList& notes, const QString& error);

protected:
    void run() override;

private:
    Factory factory_;
    std::atomic<bool> running_{true};
};

} // namespace orvane
