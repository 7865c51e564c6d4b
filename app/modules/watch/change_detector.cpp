#include "app/modules/watch/change_detector.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/holdmere/service.h"

#include <QHash>
#include <QSet>

#include <unordered_map>
#include <unordered_set>

namespace orvane {

namespace {

// What a device was before the round's merge.
struct Before {
    QString ip;
    QString hostname;
};

bool is_real_name(const QString& name)
{
    return !name.isEmpty() && name != DASH && name != QLatin1String("Unknown");
}

QString mac_key(const QString& mac)
{
    return mac.toLower();
}

struct SweptWatch {
    Watch watch;
    Ipv4Network network;
    int hosts = 0;
};

// The first watch of the round whose network holds the address (the narrowest first, so an event names the most
// specific watch).
const SweptWatch* watch_of(const std::vector<SweptWatch>& swept, const QString& ip)
{
    const auto address = parse_address(ip);
    const SweptWatch* best = nullptr;
    if (!address)
        return nullptr;
    for (const SweptWatch& candidate : swept) {
        if (network_contains(candidate.network, *address)
            && (!best || candidate.network.prefix_length > best->network.prefix_length))
            best = &candidate;
    }
    return best;
}

class RoundRecorder {
public:
    RoundRecorder(Session& session, qint64 now_ms)
        : session_(session)
        , now_ms_(now_ms)
    {
    }

    void add(ChangeKind kind, const Device& device, const QString& detail, const SweptWatch* watch)
    {
        auto event = add_device_event(session_, kind, now_ms_, device, detail);
        if (watch)
            event->watch_id = watch->watch.id;
        events_.push_back(std::move(event));
    }

    void add_unreachable(const SweptWatch& swept)
    {
        auto event = std::make_shared<DeviceEvent>();
        event->occurred_at = now_ms_;
        event->kind = change_kind_text(ChangeKind::network_unreachable);
        event->ip_address = swept.watch.network;
        event->mac_address = DASH;
        event->detail = QStringLiteral("No host answered in %1; its devices are not counted as gone")
                            .arg(swept.watch.network.value_or(QString()));
        event->watch_id = swept.watch.id;
        session_.add(event);
        events_.push_back(std::move(event));
    }

    std::vector<DeviceEvent> stored() const
    {
        std::vector<DeviceEvent> result;
        for (const auto& event : events_)
            result.push_back(*event);
        return result;
    }

private:
    Session& session_;
    const qint64 now_ms_;
    std::vector<std::shared_ptr<DeviceEvent>> events_;
};

} // namespace

RoundChanges record_round(Session& session, const std::vector<Watch>& watches, const std::vector<HostRecord>& hosts,
    qint64 now_ms, int leave_after)
{
    std::vector<SweptWatch> swept;
    for (const Watch& watch : watches) {
        if (const auto network = watch_network(watch))
            swept.push_back({watch, *network, 0});
    }
    // Each address once (the last word on it wins, as in a sweep), and only those of the round's networks.
    std::vector<HostRecord> round;
    QHash<QString, std::size_t> index_of;
    for (const HostRecord& host : hosts) {
        const auto address = parse_address(host.ip);
        if (!address)
            continue;
        bool inside = false;
        for (SweptWatch& candidate : swept) {
            if (network_contains(candidate.network, *address)) {
                inside = true;
                ++candidate.hosts;
            }
        }
        if (!inside)
            continue;
        const auto it = index_of.constFind(host.ip);
        if (it != index_of.constEnd()) {
            round[*it] = host;
        } else {
            index_of.insert(host.ip, round.size());
            round.push_back(host);
        }
    }

    RoundChanges changes;
    try {
        session.begin();
        std::unordered_map<qint64, Before> before;
        QSet<QString> known_macs;
        for (const auto& device : session.query<Device>()) {
            before.emplace(*device->id, Before{text_of(device->ip_address), text_of(device->detected_hostname)});
            if (is_usable_mac(text_of(device->mac_address)))
                known_macs.insert(mac_key(*device->mac_address));
        }

        const MergeOutcome merge = HoldmereService::save_scan_results(session, round, false);
        if (!merge.success) {
            changes.error = QStringLiteral("The sweep's hosts could not be saved to the inventory");
            return changes;
        }

        RoundRecorder recorder(session, now_ms);
        std::unordered_set<qint64> seen;
        for (std::size_t i = 0; i < round.size(); ++i) {
            const qint64 device_id = merge.device_ids[i];
            if (device_id == 0 || !seen.insert(device_id).second)
                continue;
            const auto device = session.first<Device>("WHERE id = ?", {device_id});
            if (!device)
                continue;
            const HostRecord& host = round[i];
            const SweptWatch* watch = watch_of(swept, host.ip);
            const auto known = before.find(device_id);
            if (known == before.end()) {
                changes.new_device_ids.push_back(device_id);
                // A known MAC answering from one more address is the same device, not a newcomer.
                const bool known_mac = is_usable_mac(host.mac) && known_macs.contains(mac_key(host.mac));
                if (is_usable_mac(host.mac))
                    known_macs.insert(mac_key(host.mac));
                if (!known_mac)
                    recorder.add(ChangeKind::new_device, *device,
                        is_real_name(host.hostname) ? host.hostname : text_of(device->vendor), watch);
            } else {
                if (known->second.ip != host.ip)
                    recorder.add(ChangeKind::address_changed, *device,
                        QStringLiteral("%1 -> %2").arg(known->second.ip, host.ip), watch);
                if (is_real_name(known->second.hostname) && is_real_name(host.hostname)
                    && known->second.hostname != host.hostname)
                    recorder.add(ChangeKind::name_changed, *device,
                        QStringLiteral("%1 -> %2").arg(known->second.hostname, host.hostname), watch);
            }

            const auto span = session.first<PresenceSpan>(
                "WHERE device_id = ? ORDER BY since DESC, id DESC LIMIT 1", {device_id});
            if (span && span->open.value_or(0) != 0) {
                span->until = now_ms;
                span->missed = 0;
                continue;
            }
            if (span)
                recorder.add(ChangeKind::device_back, *device,
                    QStringLiteral("Last seen %1").arg(timestamp_text(span->until.value_or(0))), watch);
            auto opened = std::make_shared<PresenceSpan>();
            opened->device_id = device_id;
            opened->since = now_ms;
            opened->until = now_ms;
            opened->missed = 0;
            opened->open = 1;
            session.add(opened);
        }

        // Devices present until now that this round's reachable networks did not show, each counted once however
        // many of the round's watches cover it.
        std::vector<SweptWatch> reachable;
        for (const SweptWatch& candidate : swept) {
            if (candidate.hosts > 0)
                reachable.push_back(candidate);
        }
        for (const auto& span : session.query<PresenceSpan>("WHERE open = 1 ORDER BY id")) {
            const qint64 device_id = span->device_id.value_or(0);
            if (seen.contains(device_id))
                continue;
            const auto device = session.first<Device>("WHERE id = ?", {device_id});
            if (!device)
                continue;
            const SweptWatch* watch = watch_of(reachable, text_of(device->ip_address));
            if (!watch)
                continue;
            span->missed = span->missed.value_or(0) + 1;
            if (*span->missed < leave_after)
                continue;
            span->open = 0;
            recorder.add(ChangeKind::device_left, *device,
                QStringLiteral("Not seen in %1 sweeps since %2").arg(*span->missed)
                    .arg(timestamp_text(span->until.value_or(0))),
                watch);
        }

        for (const SweptWatch& candidate : swept) {
            const auto stored = session.first<Watch>("WHERE id = ?", {candidate.watch.id.value_or(0)});
            if (!stored)
                continue;
            const bool was_reachable = stored->reachable.value_or(1) != 0;
            if (candidate.hosts == 0 && was_reachable)
                recorder.add_unreachable(candidate);
            stored->reachable = candidate.hosts > 0 ? 1 : 0;
        }

        session.commit();
        changes.saved = true;
        changes.events = recorder.stored();
    } catch (const std::exception& e) {
        session.rollback();
        LOG_ERROR("Error recording the watched networks' changes: {}", e.what());
        changes = RoundChanges{};
        changes.error = QString::fromUtf8(e.what());
    }
    return changes;
}

} // namespace orvane
