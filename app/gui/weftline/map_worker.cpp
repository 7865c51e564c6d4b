#include "app/gui/weftline/map_worker.h"

#include "app/core/database.h"
#include "app/core/logger.h"

#include <exception>

namespace orvane {

MapWorker::MapWorker(Factory factory, QObject* parent) : QThread(parent), factory_(std::move(factory)) {}

void MapWorker::stop()
{
    running_ = false;
}

void MapWorker::run()
{
    int fresh = 0;
    int gone = 0;
    QStringList notes;
    QString error;
    try {
        Q_EMIT progress_update(QStringLiteral("Reading routes and neighbours, tracing routed networks\u2026"));
        Session session = SessionLocal();
        const DiscoveryOutcome outcome = factory_().run(session, running_);
        fresh = outcome.fresh;
        gone = outcome.gone;
        notes = outcome.notes;
    } catch (const std::exception& e) {
        LOG_ERROR("Error rescanning the map: {}", e.what());
        error = QString::fromUtf8(e.what());
    }
    Q_EMIT rescan_finished(fresh, gone, notes, error);
}

} // namespace orvane
