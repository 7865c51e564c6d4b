#pragma once

#include "app/core/database.h"
#include "app/modules/echolark/host_record.h"
#include "app/modules/holdmere/models.h"
#include "app/modules/pagethrum/web_check_record.h"
#include "app/modules/sockwell/port_scan_record.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// What a merge reports: whether it committed, and how many records it added and updated.
struct MergeOutcome {
    bool success = false;
    int added = 0;
    int updated = 0;
    // For a merge of sweep results: the device each record went to, in the records' order (0 for one skipped).
    std::vector<qint64> device_ids;
    int closed = 0; // stored ports a port scan's scope covered that it no longer found open
};

// What a port scan covered: every port of the list on every host, so that a stored port of those hosts within the
// list that the scan did not find open has closed.
struct PortScanScope {
    std::vector<QString> hosts;
    std::vector<int> ports;
};

// What a delete reports. On success every chosen device is gone with its ports and web services; otherwise
// nothing changed, and missing, changed or error say why.
struct DeleteOutcome {
    bool success = false;
    std::vector<qint64> deleted;         // the devices deleted, in the order asked
    int ports_deleted = 0;
    int web_services_deleted = 0;
    std::vector<qint64> missing;         // chosen devices no longer in the inventory
    std::vector<qint64> changed;         // chosen devices whose stored row differs from the one the caller saw
    QString error;                       // the failure's message when the delete itself failed
};

// Tags as the inventory keeps them: each trimmed (inner runs of blanks made one), empty ones dropped, and each kept
// once, its first spelling winning over later ones that differ only in case: " lab, Lab ,,storage" is
// "lab, storage".
QString normalized_tags(const QString& tags);

// The inventory's operations. Each works inside the caller's open session and leaves opening and closing it to
// the caller; the writing ones commit (or roll back) themselves.
class HoldmereService final {
public:
    HoldmereService() = delete;

    static std::vector<std::shared_ptr<Device>> get_all_devices(Session& session);
    // Devices holding the query text (case-insensitive LIKE; %, _ and \ in the query match only themselves) in any
    // of ip_address, name, detected_hostname, mac_address, vendor, device_type, tags, notes.
    static std::vector<std::shared_ptr<Device>> search_devices(Session& session, const QString& query);
    // False, with nothing written, when no device has the id or the commit fails. The tags are stored normalized.
    static bool update_manual_fields(Session& session, qint64 device_id, const QString& name,
                                     const QString& device_type, const QString& tags, const QString& notes);
    // Matches each host by MAC and address, then by MAC alone (a move, when the device's own address did not
    // answer in the batch), then by address; refreshes what discovery measures and keeps the user's edits. The
    // updated count is of devices, each counted once. Without commit, the merge is flushed and its transaction left
    // open for the caller's further writes (the caller commits or rolls back; a failure has rolled back already).
    static MergeOutcome save_scan_results(Session& session, const std::vector<HostRecord>& records,
                                          bool commit = true);
    // The device's "Known" and "Alert when offline" flags. False, with nothing written, when no device has the id
    // or the commit fails.
    static bool update_watch_flags(Session& session, qint64 device_id, bool known, bool alert_offline);
    static std::vector<std::shared_ptr<OpenPort>> get_device_services(Session& session, qint64 device_id);
    // Attaches each port to the device with its address (creating a bare device when none has it). A port new to a
    // device that was already known is recorded as opened; with a scope, the stored ports it covers that were not
    // found are deleted and recorded as closed.
    static MergeOutcome save_port_scan_results(Session& session, const std::vector<PortScanRecord>& records,
                                               const std::optional<PortScanScope>& scope = std::nullopt);
    // True when the inventory holds a port that a scan of this scope covers: saving the scan can close it.
    static bool has_covered_ports(Session& session, const PortScanScope& scope);
    static std::vector<std::shared_ptr<WebService>> get_device_web_services(Session& session, qint64 device_id);
    // Attaches each check to the device whose address, then detected host name, is the URL's host. A port text
    // that is not a whole number fails the whole call; an empty one stands for a record without a port (80). A
    // stored check whose certificate issuer or expiry differs from the new one's is recorded as a changed
    // certificate.
    static MergeOutcome save_pagethrum_results(Session& session, const std::vector<WebCheckRecord>& records);
    // Deletes the devices the caller shows, given as the rows it loaded, with their ports and web services, in
    // one transaction. Refuses the whole batch when any of them is gone or its stored row differs in any column
    // from the one given (another session changed it meanwhile). A device given twice counts once.
    static DeleteOutcome delete_devices(Session& session, const std::vector<Device>& seen);
};

} // namespace orvane
