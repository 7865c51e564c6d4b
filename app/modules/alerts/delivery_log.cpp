#include "app/modules/alerts/delivery_log.h"

#include "app/core/logger.h"
#include "app/core/sql_statement.h"


namespace orvane {

namespace {

struct DeliveryRow {
    std::optional<qint64> id;
    std::optional<qint64> at_ms;
    std::optional<qint64> channel_id;
    std::optional<QString> channel_name;
    std::optional<QString> kind;
    std::optional<qint64> delivered;
    std::optional<QString> title;
    std::optional<QString> outcome;
};

} // namespace

const Table& deliveries_table()
{
    static const Table table = make_table<DeliveryRow>("alert_deliveries",
        {
            column("id", &DeliveryRow::id, indexed()),
            column("at_ms", &DeliveryRow::at_ms),
            column("channel_id", &DeliveryRow::channel_id),
            column("channel_name", &DeliveryRow::channel_name),
            column("kind", &DeliveryRow::kind),
            column("delivered", &DeliveryRow::delivered),
            column("title", &DeliveryRow::title),
            column("outcome", &DeliveryRow::outcome),
        },
        {}, TableGrowth::history);
    return table;
}

DeliveryLog::DeliveryLog(Engine engine) : engine_(std::move(engine)) {}

void DeliveryLog::append(const DeliveryRecord& record) noexcept
{
    try {
        const auto db = engine_.connect();
        WriteTransaction transaction(*db, engine_.path());
        auto insert = prepare(*db, "INSERT INTO alert_deliveries (at_ms, channel_id, channel_name, kind, delivered, "
                                   "title, outcome) VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, static_cast<int64_t>(record.at_ms));
        bind_id(insert, 2, record.channel_id);
        bind_text(insert, 3, record.channel_name);
        bind_text(insert, 4, channel_kind_text(record.kind));
        insert.bind(5, record.delivered ? 1 : 0);
        bind_text(insert, 6, record.title);
        bind_text(insert, 7, record.outcome);
        insert.exec();
        auto prune = prepare(*db, "DELETE FROM alert_deliveries WHERE id <= (SELECT MAX(id) FROM alert_deliveries) - ?");
        prune.bind(1, KEPT);
        prune.exec();
        transaction.commit();
    } catch (const std::exception& e) {
        LOG_ERROR("The delivery log cannot be written: {}", e.what());
    }
}

std::vector<DeliveryRecord> DeliveryLog::recent(int limit)
{
    const auto db = engine_.connect();
    auto select = prepare(*db, "SELECT at_ms, channel_id, channel_name, kind, delivered, title, outcome "
                               "FROM alert_deliveries ORDER BY id DESC LIMIT ?");
    select.bind(1, limit);
    std::vector<DeliveryRecord> result;
    while (select.executeStep()) {
        DeliveryRecord record;
        record.at_ms = select.getColumn(0).getInt64();
        record.channel_id = select.getColumn(1).getInt64();
        record.channel_name = column_text(select, 2);
        record.kind = channel_kind_from_text(column_text(select, 3)).value_or(ChannelKind::webhook);
        record.delivered = select.getColumn(4).getInt() != 0;
        record.title = column_text(select, 5);
        record.outcome = column_text(select, 6);
        result.push_back(std::move(record));
    }
    return result;
}

namespace {

[[maybe_unused]] const bool delivery_tables_registered = [] {
    register_table(deliveries_table());
    return true;
}();

} // namespace

} // namespace orvane
