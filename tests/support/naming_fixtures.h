#pragma once

#include "app/modules/echolark/host_name_query.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace orvane::test {

class LoopbackDnsServer;

// Points the sweep's reverse lookups at a loopback DNS server and its host queries at the test's responders
// (ports {0, 0}: no host is asked) while it lives.
class NamingSeams final {
public:
    NamingSeams(const LoopbackDnsServer& dns, HostQueryPorts ports);
    ~NamingSeams();
    NamingSeams(const NamingSeams&) = delete;
    NamingSeams& operator=(const NamingSeams&) = delete;

private:
    HostQueryPorts saved_ports_;
};

// The transaction id of a request.
std::uint16_t id_of(const QByteArray& request);

// A host's NetBIOS node status answer to `request`: the workgroup (a group name), then the workstation name.
std::vector<QByteArray> netbios_status_answer(const QByteArray& request, const QByteArray& workstation);

// A host's legacy unicast mDNS answer to `request`, under `id`: the question echoed, then the PTR record with
// the cache-flush bit.
QByteArray mdns_ptr_answer(const QByteArray& request, std::uint16_t id, const QByteArray& target);

} // namespace orvane::test
