#pragma once

// Monitor history for the benchmarks and the packing tests: monitors stored through the store, their heartbeats written
// straight into the table in one transaction, in time order as the scheduler writes them.

#include "app/core/text.h"
#include "app/modules/sentrova/monitor_store.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QHash>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bench {

constexpr qint64 HISTORY_INTERVAL_MS = 60'000;
constexpr qint64 HISTORY_DAY_MS = 24LL * 60 * 60 * 1000;
constexpr qint64 HISTORY_NOW_MS = 1'800'000'000'000;

// One monitor's checks: up with a latency around its own typical value and rare spikes; now and then an outage
// that starts with a retry (warning, no latency) and stays down for a few minutes to an hour.
class History final {
public:
    History(int monitor, std::mt19937_64& random)
        : random_(random)
        , typical_ms_(0.3 + 0.2 * (monitor % 40))
    {
    }

    // latency_us is negative for a check without a latency.
    void next(std::string& state, qint64& latency_us, std::string& message)
    {
        if (down_left_ == 0 && chance(1.0 / 4000)) {
            down_left_ = 5 + static_cast<int>(random_() % 55);
            retrying_ = true;
        }
        if (down_left_ > 0) {
            --down_left_;
            latency_us = -1;
            if (retrying_) {
                retrying_ = false;
                state = "warning";
                message = "Retrying (1 of 1): Port 443 closed or not answering";
            } else {
                state = "down";
                message = "Port 443 closed or not answering";
            }
            return;
        }
        std::lognormal_distribution<double> spread(0.0, 0.35);
        double ms = typical_ms_ * spread(random_);
        if (chance(0.002))
            ms *= 40; // a slow answer now and then
        state = "up";
        latency_us = std::llround(ms * 1000.0);
        // The latency text as the checker writes it (two decimals, trailing zeros dropped down to one).
        message = "Port 443 open in " + orvane::format_ms(static_cast<double>(latency_us) / 1000.0).toStdString() + " ms";
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }

    std::mt19937_64& random_;
    double typical_ms_;
    int down_left_ = 0;
    bool retrying_ = false;
};

// The monitors through the store; the heartbeats straight into the table in one transaction, in time order as the
// scheduler writes them.
inline std::vector<qint64> fill_history(
    const std::filesystem::path& db_path, int monitors, int days, qint64 now_ms = HISTORY_NOW_MS)
{
    orvane::MonitorStore store;
    std::vector<qint64> ids;
    for (int m = 0; m < monitors; ++m) {
        orvane::Monitor monitor;
        monitor.name = QStringLiteral("service-%1").arg(m);
        monitor.kind = orvane::MonitorKind::port;
        monitor.target = QStringLiteral("127.0.0.%1").arg(1 + m % 200);
        monitor.port = 443;
        ids.push_back(store.add_monitor(monitor));
    }

    SQLite::Database db(db_path.string(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db,
        "INSERT INTO heartbeats (monitor_id, checked_at, state, latency_us, message, cert_days_left) "
        "VALUES (?, ?, ?, ?, ?, NULL)");
    std::mt19937_64 random(20261215);
    std::vector<History> histories;
    for (int m = 0; m < monitors; ++m)
        histories.emplace_back(m, random);
    const qint64 first = now_ms - days * HISTORY_DAY_MS;
    std::string state, message;
    qint64 latency_us = -1;
    for (qint64 slot = first; slot < now_ms; slot += HISTORY_INTERVAL_MS) {
        for (int m = 0; m < monitors; ++m) {
            histories[m].next(state, latency_us, message);
            insert.reset();
            insert.bind(1, static_cast<int64_t>(ids[m]));
            // Spread over the minute by monitor, as the scheduler's slots are.
            insert.bind(2, static_cast<int64_t>(slot + (m * 600) % HISTORY_INTERVAL_MS + 1));
            insert.bind(3, state);
            if (latency_us >= 0)
                insert.bind(4, static_cast<int64_t>(latency_us));
            else
                insert.bind(4);
            insert.bind(5, message);
            insert.exec();
        }
    }
    transaction.commit();
    return ids;
}

// Every heartbeat of every monitor, raw and packed together, as a count and an order-sensitive checksum: one lost
// or stored twice changes both.
inline std::pair<qint64, quint64> heartbeat_checksum(orvane::MonitorStore& store)
{
    qint64 count = 0;
    quint64 hash = 1469598103934665603ULL;
    const auto mix = [&hash](qint64 value) {
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= static_cast<quint64>(value >> (8 * byte)) & 0xff;
            hash *= 1099511628211ULL;
        }
    };
    for (const orvane::Monitor& monitor : store.monitors()) {
        for (const orvane::Heartbeat& beat : store.heartbeats_since(monitor.id, std::numeric_limits<qint64>::min())) {
            ++count;
            mix(beat.monitor_id);
            mix(beat.checked_at_ms);
            mix(static_cast<qint64>(beat.state));
            mix(beat.latency_ms ? std::llround(*beat.latency_ms * 1000.0) : -1);
            mix(static_cast<qint64>(qHash(beat.message)));
        }
    }
    return {count, hash};
}

} // namespace bench
