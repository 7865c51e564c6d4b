#include "app/modules/weftline/net_snmp_walker.h"

#include "app/core/logger.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace orvane {

namespace {

// The library's global set-up, once per process: no configuration files and no MIB files (names are numeric), and
// its own log lines off.
void init_library()
{
    static std::once_flag once;
    std::call_once(once, [] {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
        snmp_disable_log();
        init_snmp("orvane");
    });
}

struct PduDeleter {
    void operator()(netsnmp_pdu* pdu) const { snmp_free_pdu(pdu); }
};

struct SessionCloser {
    void operator()(void* session) const { snmp_sess_close(session); }
};

// Whether a name comes at or before `b`: an agent that answers so would lead the walk round in a circle.
bool precedes(const oid* a, std::size_t a_length, const Oid& b)
{
    const std::vector<oid> other(b.begin(), b.end());
    return snmp_oid_compare(a, a_length, other.data(), other.size()) <= 0;
}

} // namespace

std::vector<SnmpValue> NetSnmpWalker::walk(const SnmpAgent& agent, const Oid& root, int limit, QString& error)
{
    init_library();
    std::vector<SnmpValue> values;
    netsnmp_session settings;
    snmp_sess_init(&settings);
    const QByteArray peer = QStringLiteral("udp:%1:%2").arg(agent.address).arg(agent.port).toLatin1();
    QByteArray community = agent.community.toUtf8();
    settings.peername = const_cast<char*>(peer.constData());
    settings.version = SNMP_VERSION_2c;
    settings.community = reinterpret_cast<u_char*>(community.data());
    settings.community_len = static_cast<size_t>(community.size());
    settings.timeout = TIMEOUT_MS * 1000L;
    settings.retries = RETRIES;
    const std::unique_ptr<void, SessionCloser> session(snmp_sess_open(&settings));
    if (!session) {
        error = QStringLiteral("%1: cannot open an SNMP session").arg(agent.address);
        return values;
    }
    std::vector<oid> root_oid(root.begin(), root.end());
    std::vector<oid> next = root_oid;
    Oid last;
    while (static_cast<int>(values.size()) < limit) {
        netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GETBULK);
        request->non_repeaters = 0;
        request->max_repetitions = std::min(REPETITIONS, limit - static_cast<int>(values.size()));
        snmp_add_null_var(request, next.data(), next.size());
        netsnmp_pdu* raw_reply = nullptr;
        const int status = snmp_sess_synch_response(session.get(), request, &raw_reply);
        const std::unique_ptr<netsnmp_pdu, PduDeleter> reply(raw_reply);
        if (status == STAT_TIMEOUT) {
            error = QStringLiteral("%1: no answer to SNMP (community or address wrong?)").arg(agent.address);
            return values;
        }
        if (status != STAT_SUCCESS || !reply) {
            error = QStringLiteral("%1: SNMP request failed").arg(agent.address);
            return values;
        }
        if (reply->errstat != SNMP_ERR_NOERROR) {
            error = QStringLiteral("%1: the agent answered with an error (%2)")
                        .arg(agent.address, QString::fromLatin1(snmp_errstring(static_cast<int>(reply->errstat))));
            return values;
        }
        bool more = false;
        for (const netsnmp_variable_list* v = reply->variables; v; v = v->next_variable) {
            if (v->type == SNMP_ENDOFMIBVIEW || v->type == SNMP_NOSUCHOBJECT || v->type == SNMP_NOSUCHINSTANCE
                || v->name_length < root_oid.size()
                || snmp_oid_compare(v->name, root_oid.size(), root_oid.data(), root_oid.size()) != 0) {
                more = false;
                break;
            }
            if (!last.empty() && precedes(v->name, v->name_length, last)) {
                error = QStringLiteral("%1: the agent sent entries out of order; the walk stopped").arg(agent.address);
                return values;
            }
            SnmpValue value;
            value.oid.assign(v->name, v->name + v->name_length);
            switch (v->type) {
            case ASN_INTEGER:
            case ASN_COUNTER:
            case ASN_GAUGE:
            case ASN_TIMETICKS:
                value.type = SnmpValue::Type::integer;
                value.integer = v->val.integer ? static_cast<qint64>(*v->val.integer) : 0;
                break;
            case ASN_OCTET_STR:
                value.type = SnmpValue::Type::octets;
                value.octets = QByteArray(reinterpret_cast<const char*>(v->val.string), static_cast<qsizetype>(v->val_len));
                break;
            default:
                break;
            }
            last = value.oid;
            values.push_back(std::move(value));
            more = true;
            if (static_cast<int>(values.size()) >= limit)
                break;
        }
        if (!more)
            break;
        next.assign(last.begin(), last.end());
    }
    return values;
}

} // namespace orvane
