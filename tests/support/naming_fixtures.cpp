#include "tests/support/naming_fixtures.h"

#include "app/modules/echolark/dns_reverse_lookup.h"
#include "app/modules/echolark/name_wire.h"
#include "tests/support/loopback_dns_server.h"
#include "tests/support/wire_writer.h"

namespace orvane::test {

namespace {

constexpr std::uint16_t RESPONSE = 0x8400; // authoritative answer
constexpr std::uint16_t TYPE_NBSTAT = 0x0021;
constexpr std::uint16_t CACHE_FLUSH = 0x8000;
constexpr qsizetype NETBIOS_NAME_SIZE = 34;

} // namespace

NamingSeams::NamingSeams(const LoopbackDnsServer& dns, HostQueryPorts ports) : saved_ports_(host_query_ports())
{
    set_dns_servers_override(QStringLiteral("%1:%2").arg(QString::fromStdString(dns.address())).arg(dns.port()));
    set_host_query_ports(ports);
}

NamingSeams::~NamingSeams()
{
    set_dns_servers_override({});
    set_host_query_ports(saved_ports_);
}

std::uint16_t id_of(const QByteArray& request)
{
    if (request.size() < 2)
        return 0;
    return static_cast<std::uint16_t>((static_cast<unsigned char>(request[0]) << 8) |
                                      static_cast<unsigned char>(request[1]));
}

std::vector<QByteArray> netbios_status_answer(const QByteArray& request, const QByteArray& workstation)
{
    if (request.size() < NAME_HEADER_SIZE + NETBIOS_NAME_SIZE)
        return {};
    WireWriter rdata;
    rdata.u8(2)
        .bytes(QByteArray("WORKGROUP").leftJustified(15, ' '))
        .u8(0x00)
        .u16(0x8400) // group
        .bytes(workstation.leftJustified(15, ' '))
        .u8(0x00)
        .u16(0x0400) // unique, active
        .bytes(QByteArray(46, '\0'));
    WireWriter reply;
    reply.header(id_of(request), RESPONSE, 0, 1).bytes(request.sliced(NAME_HEADER_SIZE, NETBIOS_NAME_SIZE));
    return {reply.record(TYPE_NBSTAT, CLASS_IN, 0, rdata.data()).data()};
}

QByteArray mdns_ptr_answer(const QByteArray& request, std::uint16_t id, const QByteArray& target)
{
    if (request.size() <= NAME_HEADER_SIZE)
        return {};
    WireWriter rdata;
    rdata.name(target);
    WireWriter reply;
    reply.header(id, RESPONSE, 1, 1).bytes(request.sliced(NAME_HEADER_SIZE)).pointer(NAME_HEADER_SIZE);
    return reply.record(TYPE_PTR, CLASS_IN | CACHE_FLUSH, 10, rdata.data()).data();
}

} // namespace orvane::test
