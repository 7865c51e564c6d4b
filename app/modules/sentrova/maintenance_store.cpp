#include "app/modules/sentrova/maintenance_store.h"

#include "app/modules/sentrova/monitor_store.h"

#include <QStringList>

namespace orvane {

namespace {

struct MaintenanceRow {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> kind; // "once" or "weekly"
    std::optional<qint64> start_ms;
    std::optional<qint64> end_ms;
    std::optional<qint64> days;
    std::optional<qint64> start_minute;
    std::optional<qint64> duration_minutes;
    // Comma-separated; empty: every monitor. A removed monitor's id stays and mutes nothing, so that a window
    // meant for some monitors never turns into one for all.
    std::optional<QString> monitor_ids;
    std::optional<QString> created_at;

    static const Table& table() { return maintenance_windows_table(); }
};

MaintenanceWindow window_from_row(const MaintenanceRow& row)
{
    MaintenanceWindow window;
    window.id = row.id.value_or(0);
    window.name = row.name.value_or(QString());
    window.kind = row.kind == QStringLiteral("weekly") ? MaintenanceWindow::Kind::weekly : MaintenanceWindow::Kind::once;
    window.start_ms = row.start_ms.value_or(0);
    window.end_ms = row.end_ms.value_or(0);
    window.days = static_cast<int>(row.days.value_or(0));
    window.start_minute = static_cast<int>(row.start_minute.value_or(0));
    window.duration_minutes = static_cast<int>(row.duration_minutes.value_or(0));
    for (const QString& id : row.monitor_ids.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
        window.monitor_ids.push_back(id.toLongLong());
    return window;
}

} // namespace

const Table& maintenance_windows_table()
{
    static const Table table = make_table<MaintenanceRow>("maintenance_windows",
        {
            column("id", &MaintenanceRow::id),
            column("name", &MaintenanceRow::name),
            column("kind", &MaintenanceRow::kind),
            column("start_ms", &MaintenanceRow::start_ms),
            column("end_ms", &MaintenanceRow::end_ms),
            column("days", &MaintenanceRow::days),
            column("start_minute", &MaintenanceRow::start_minute),
            column("duration_minutes", &MaintenanceRow::duration_minutes),
            column("monitor_ids", &MaintenanceRow::monitor_ids, defaulted(default_text(QString()))),
            column("created_at", &MaintenanceRow::created_at, defaulted(default_timestamp())),
        });
    return table;
}

MaintenanceStore::MaintenanceStore(Engine engine)
    : engine_(std::move(engine))
{
}

MaintenanceWindow MaintenanceStore::add(MaintenanceWindow window)
{
    window.name = window.name.trimmed();
    if (const QString problem = validate_window(window); !problem.isEmpty())
        throw MonitorError(problem.toStdString());
    QStringList ids;
    if (!window.monitor_ids.empty()) {
        MonitorStore monitors(engine_);
        for (const qint64 id : window.monitor_ids) {
            if (!monitors.monitor(id))
                throw MonitorError(QStringLiteral("No monitor has the id %1.").arg(id).toStdString());
            ids << QString::number(id);
        }
    }
    Session session(engine_);
    auto row = std::make_shared<MaintenanceRow>();
    row->name = window.name;
    const bool once = window.kind == MaintenanceWindow::Kind::once;
    row->kind = once ? QStringLiteral("once") : QStringLiteral("weekly");
    if (once) {
        row->start_ms = window.start_ms;
        row->end_ms = window.end_ms;
    } else {
        row->days = window.days;
        row->start_minute = window.start_minute;
        row->duration_minutes = window.duration_minutes;
    }
    row->monitor_ids = ids.join(QLatin1Char(','));
    session.add(row);
    session.flush();
    session.commit();
    window.id = *row->id;
    return window;
}

std::vector<MaintenanceWindow> MaintenanceStore::windows()
{
    Session session(engine_);
    std::vector<MaintenanceWindow> result;
    for (const auto& row : session.query<MaintenanceRow>("ORDER BY id"))
        result.push_back(window_from_row(*row));
    return result;
}

bool MaintenanceStore::remove(qint64 id)
{
    Session session(engine_);
    const auto row = session.first<MaintenanceRow>("WHERE id = ?", {id});
    if (!row)
        return false;
    session.remove(row);
    session.commit();
    return true;
}

namespace {

[[maybe_unused]] const bool maintenance_registered = [] {
    register_table(maintenance_windows_table());
    return true;
}();

} // namespace

} // namespace orvane
