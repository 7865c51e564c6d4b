#include "app/modules/echolark/sweep_hosts.h"

namespace orvane {

void HostDataMap::insert(const HostRecord& record)
{
    const auto it = index_.constFind(record.ip);
    if (it != index_.constEnd()) {
        records_[*it] = record;
        return;
    }
    index_.insert(record.ip, records_.size());
    records_.push_back(record);
}

HostRecord* HostDataMap::find(const QString& ip)
{
    const auto it = index_.constFind(ip);
    return it == index_.constEnd() ? nullptr : &records_[*it];
}

void HostDataMap::set_mac(const QString& ip, const QString& mac, const QString& vendor)
{
    if (HostRecord* record = find(ip)) {
        record->mac = mac;
        record->vendor = vendor;
    }
}

void HostDataMap::clear()
{
    records_.clear();
    index_.clear();
}

} // namespace orvane
