#pragma once

#include "app/core/database.h"
#include "app/modules/holdmere/device_events.h"
#include "app/modules/watch/watch.h"
#include "app/modules/watch/watch_sweeper.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// Sweeps the stored watches' networks when they are due and records what changed. Lives on a thread with an event
// loop (every slot is called there). A watch whose network lies within another due or running one rides on that
// sweep, so an address is swept once a round; a network is never swept twice at once; at most MAX_SWEEPS run at
// a time, the rest wait their turn. A round's new devices are scanned with the watch's port preset, if it has one.
class WatchScheduler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WatchScheduler)
public:
    // A /16 sweep is a few thousand sockets and processes over its life: two at once leave room for the monitors.
    static constexpr int MAX_SWEEPS = 2;
    // New devices scanned for ports after one round, at most: a network that fills up at once is not flooded.
    static constexpr int MAX_PORT_SCANS_PER_ROUND = 16;
    static constexpr qint64 TICK_MS = 1000;
    static constexpr qint64 RELOAD_EVERY_MS = 5000;
    static constexpr qint64 PRUNE_EVERY_MS = 60LL * 60 * 1000;

    WatchScheduler(std::shared_ptr<WatchSweeper> sweeper, std::function<qint64()> clock, Engine engine,
        QObject* parent = nullptr);
    ~WatchScheduler() override;

    // Networks being swept (or their new devices scanned) now.
    std::vector<QString> running_networks() const;

public Q_SLOTS:
    void start();
    // Stops every sweep within a second; what they found is dropped.
    void stop();
    // Reads the stored watches again: new ones are due at once, removed ones forgotten, changed ones rescheduled.
    void reload();
    // Starts the sweeps that are due.
    void tick();

Q_SIGNALS:
    void change_recorded(const orvane::DeviceEvent& event);
    // One round is recorded: the networks it covered and how many hosts answered.
    void round_finished(const QString& network, int hosts);

private:
    struct Entry {
        Watch watch;
        Ipv4Network network;
        qint64 due_ms = 0;
        bool running = false;
    };
    struct Round {
        Ipv4Network network;
        std::vector<qint64> watch_ids;
        qint64 started_ms = 0;
    };

    void launch(Entry& entry, qint64 now_ms);
    void finish(std::shared_ptr<Round> round, std::vector<HostRecord> hosts);
    void scan_new_devices(std::shared_ptr<Round> round, std::vector<std::pair<QString, QString>> targets);
    void end_round(const Round& round);
    bool overlaps_running(const Ipv4Network& network) const;

    std::shared_ptr<WatchSweeper> sweeper_;
    std::function<qint64()> clock_;
    Engine engine_;
    std::map<qint64, Entry> entries_;
    std::vector<std::shared_ptr<Round>> rounds_;
    qint64 last_reload_ms_ = 0;
    qint64 last_prune_ms_ = 0;
    bool stopped_ = false;
    QTimer timer_;
};

} // namespace orvane
