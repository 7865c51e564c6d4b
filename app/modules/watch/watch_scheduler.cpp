#include "app/modules/watch/watch_scheduler.h"

#include "app/core/logger.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/holdmere/service.h"
#include "app/modules/sockwell/port_list.h"
#include "app/modules/watch/change_detector.h"

#include <algorithm>

namespace orvane {

WatchScheduler::WatchScheduler(std::shared_ptr<WatchSweeper> sweeper, std::function<qint64()> clock, Engine engine,
    QObject* parent)
    : QObject(parent)
    , sweeper_(std::move(sweeper))
    , clock_(std::move(clock))
    , engine_(std::move(engine))
    , timer_(this)
{
    connect(&timer_, &QTimer::timeout, this, &WatchScheduler::tick);
}

WatchScheduler::~WatchScheduler()
{
    stop();
}

std::vector<QString> WatchScheduler::running_networks() const
{
    std::vector<QString> networks;
    for (const auto& round : rounds_)
        networks.push_back(network_text(round->network));
    return networks;
}

void WatchScheduler::start()
{
    stopped_ = false;
    reload();
    last_prune_ms_ = 0;
    tick();
    timer_.start(static_cast<int>(TICK_MS));
}

void WatchScheduler::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    timer_.stop();
    sweeper_->stop_all();
    rounds_.clear();
    for (auto& [id, entry] : entries_)
        entry.running = false;
}

void WatchScheduler::reload()
{
    const qint64 now_ms = clock_();
    last_reload_ms_ = now_ms;
    std::vector<Watch> stored;
    try {
        Session session(engine_);
        for (const auto& watch : session.query<Watch>("ORDER BY id"))
            stored.push_back(*watch);
    } catch (const std::exception& e) {
        // A file made before watches existed, or one another program holds: the next reload tries again.
        LOG_DEBUG("Watched networks not read: {}", e.what());
        return;
    }
    std::map<qint64, Entry> next;
    for (const Watch& watch : stored) {
        const auto network = watch_network(watch);
        if (!network || !watch.id)
            continue;
        Entry entry{watch, *network, now_ms, false};
        const auto old = entries_.find(*watch.id);
        if (old != entries_.end() && old->second.watch.network == watch.network) {
            entry.running = old->second.running;
            entry.due_ms = old->second.due_ms;
            if (old->second.watch.interval_s != watch.interval_s)
                entry.due_ms = std::min(entry.due_ms, now_ms + watch.interval_s.value_or(0) * 1000);
        }
        next.emplace(*watch.id, std::move(entry));
    }
    entries_ = std::move(next);
}

bool WatchScheduler::overlaps_running(const Ipv4Network& network) const
{
    return std::any_of(rounds_.begin(), rounds_.end(), [&](const auto& round) {
        return network_within(network, round->network) || network_within(round->network, network);
    });
}

void WatchScheduler::tick()
{
    if (stopped_)
        return;
    const qint64 now_ms = clock_();
    if (now_ms - last_reload_ms_ >= RELOAD_EVERY_MS)
        reload();
    if (now_ms - last_prune_ms_ >= PRUNE_EVERY_MS) {
        last_prune_ms_ = now_ms;
        try {
            Session session(engine_);
            prune_device_events(session, now_ms);
        } catch (const std::exception& e) {
            LOG_DEBUG("Old changes not pruned: {}", e.what());
        }
    }
    // The widest networks first, so that the narrower ones due with them ride on their sweep.
    std::vector<Entry*> due;
    for (auto& [id, entry] : entries_) {
        if (!entry.running && entry.due_ms <= now_ms)
            due.push_back(&entry);
    }
    std::stable_sort(due.begin(), due.end(),
        [](const Entry* a, const Entry* b) { return a->network.prefix_length < b->network.prefix_length; });
    std::vector<std::shared_ptr<Round>> started;
    for (Entry* entry : due) {
        const auto carrier = std::find_if(started.begin(), started.end(),
            [&](const auto& round) { return network_within(entry->network, round->network); });
        if (carrier != started.end()) {
            (*carrier)->watch_ids.push_back(*entry->watch.id);
            entry->running = true;
            continue;
        }
        if (overlaps_running(entry->network) || static_cast<int>(rounds_.size()) >= MAX_SWEEPS)
            continue; // waits for the sweep before it
        auto round = std::make_shared<Round>(Round{entry->network, {*entry->watch.id}, now_ms});
        entry->running = true;
        rounds_.push_back(round);
        started.push_back(round);
    }
    for (const auto& round : started) {
        LOG_DEBUG("Sweeping watched network {}", network_text(round->network).toStdString());
        sweeper_->sweep(network_text(round->network),
            [this, round](std::vector<HostRecord> hosts) { finish(round, std::move(hosts)); });
    }
}

void WatchScheduler::finish(std::shared_ptr<Round> round, std::vector<HostRecord> hosts)
{
    if (stopped_)
        return;
    std::vector<Watch> watches;
    QString preset;
    for (const qint64 id : round->watch_ids) {
        const auto it = entries_.find(id);
        if (it == entries_.end())
            continue; // removed while its network was swept
        watches.push_back(it->second.watch);
        if (preset.isEmpty())
            preset = it->second.watch.scan_preset.value_or(QString());
    }
    RoundChanges changes;
    try {
        Session session(engine_);
        changes = record_round(session, watches, hosts, clock_());
        std::vector<std::pair<QString, QString>> targets;
        if (!preset.isEmpty()) {
            for (const qint64 device_id : changes.new_device_ids) {
                if (static_cast<int>(targets.size()) >= MAX_PORT_SCANS_PER_ROUND)
                    break;
                if (const auto device = session.first<Device>("WHERE id = ?", {device_id}))
                    targets.emplace_back(text_of(device->ip_address), preset);
            }
        }
        session.close();
        if (!changes.saved)
            LOG_ERROR("Watched network {} swept, but not recorded: {}", network_text(round->network).toStdString(),
                changes.error.toStdString());
        Q_EMIT round_finished(network_text(round->network), static_cast<int>(hosts.size()));
        for (const DeviceEvent& event : changes.events)
            Q_EMIT change_recorded(event);
        if (!targets.empty()) {
            scan_new_devices(round, std::move(targets));
            return;
        }
    } catch (const std::exception& e) {
        LOG_ERROR("Watched network {} not recorded: {}", network_text(round->network).toStdString(), e.what());
    }
    end_round(*round);
}

void WatchScheduler::scan_new_devices(std::shared_ptr<Round> round, std::vector<std::pair<QString, QString>> targets)
{
    if (stopped_)
        return;
    if (targets.empty()) {
        end_round(*round);
        return;
    }
    const auto [ip, preset_name] = targets.back();
    targets.pop_back();
    const PortPreset* preset = find_preset(preset_name);
    const std::vector<int> ports = preset ? parse_ports(preset->ports) : std::vector<int>{};
    sweeper_->scan_ports(ip, ports,
        [this, round, ip, ports, targets = std::move(targets)](std::vector<PortScanRecord> records) mutable {
            if (stopped_)
                return;
            try {
                Session session(engine_);
                HoldmereService::save_port_scan_results(session, records, PortScanScope{{ip}, ports});
            } catch (const std::exception& e) {
                LOG_ERROR("Ports of new device {} not saved: {}", ip.toStdString(), e.what());
            }
            scan_new_devices(round, std::move(targets));
        });
}

void WatchScheduler::end_round(const Round& round)
{
    const qint64 now_ms = clock_();
    for (const qint64 id : round.watch_ids) {
        const auto it = entries_.find(id);
        if (it == entries_.end())
            continue;
        it->second.running = false;
        // On the interval from the round's start; a sweep slower than the interval is followed by the next at once.
        it->second.due_ms = std::max(now_ms,
            round.started_ms + it->second.watch.interval_s.value_or(WATCH_DEFAULT_INTERVAL_S) * 1000);
    }
    rounds_.erase(std::remove_if(rounds_.begin(), rounds_.end(), [&](const auto& r) { return r.get() == &round; }),
        rounds_.end());
    tick();
}

} // namespace orvane
