#pragma once

#include "app/modules/echolark/host_record.h"

#include <QHash>
#include <QString>

#include <vector>

namespace orvane {

// The hosts of one sweep by address, in the order they arrived, as the sweep's worker reports them.
class HostDataMap final {
public:
    // A record for an address already held replaces it in its place.
    void insert(const HostRecord& record);
    HostRecord* find(const QString& ip);
    // The neighbour table's MAC for a host of this sweep; an address the sweep did not report is ignored.
    void set_mac(const QString& ip, const QString& mac, const QString& vendor);
    const std::vector<HostRecord>& values() const { return records_; }
    bool empty() const { return records_.empty(); }
    void clear();

private:
    std::vector<HostRecord> records_;
    QHash<QString, std::size_t> index_;
};

} // namespace orvane
