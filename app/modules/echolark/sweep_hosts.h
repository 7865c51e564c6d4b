#pragma once

#include "app/modules/echolark/host_record.h"

#include <QHash>
#include <QString>

#include <vector>

namespace orvane {

// The hosts of one sweep as its worker reports them: in the order they arrived, a later report of an address
// replacing the earlier one, and the neighbour table's MACs filling only hosts of this sweep.
class SweepHosts final {
public:
    void add(const HostRecord& record)
    {
        const auto it = index_.constFind(record.ip);
        if (it != index_.constEnd()) {
            hosts_[*it] = record;
            return;
        }
        index_.insert(record.ip, hosts_.size());
        hosts_.push_back(record);
    }

    void set_mac(const QString& ip, const QString& mac, const QString& vendor)
    {
        const auto it = index_.constFind(ip);
        if (it == index_.constEnd())
            return;
        hosts_[*it].mac = mac;
        hosts_[*it].vendor = vendor;
    }

    const std::vector<HostRecord>& hosts() const { return hosts_; }

private:
    std::vector<HostRecord> hosts_;
    QHash<QString, std::size_t> index_;
};

} // namespace orvane
