#include "app/modules/echolark/dns_reverse_lookup.h"

#include "app/core/logger.h"
#include "app/modules/echolark/host_name.h"

#include <QSocketNotifier>

#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#endif

namespace orvane {

namespace {

std::mutex servers_override_mutex;
QString servers_override;

QString current_servers_override()
{
    const std::lock_guard lock(servers_override_mutex);
    return servers_override;
}

void init_library_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (const int rc = ares_library_init(ARES_LIB_INIT_ALL); rc != ARES_SUCCESS)
            LOG_ERROR("Resolver library could not be initialised: {}", ares_strerror(rc));
    });
}

} // namespace

void set_dns_servers_override(const QString& servers)
{
    const std::lock_guard lock(servers_override_mutex);
    servers_override = servers;
}

struct DnsReverseLookup::Query {
    DnsReverseLookup* owner;
    Done done;
};

DnsReverseLookup::DnsReverseLookup(QObject* parent) : QObject(parent)
{
    init_library_once();
    ares_options options{};
    options.timeout = FIRST_TRY_TIMEOUT_MS;
    options.tries = TRIES;
    options.sock_state_cb = &DnsReverseLookup::on_socket_state;
    options.sock_state_cb_data = this;
    const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_SOCK_STATE_CB;
    if (const int rc = ares_init_options(&channel_, &options, mask); rc != ARES_SUCCESS) {
        LOG_ERROR("Resolver could not be set up: {}", ares_strerror(rc));
        channel_ = nullptr;
        return;
    }
    if (const QString servers = current_servers_override(); !servers.isEmpty()) {
        if (const int rc = ares_set_servers_ports_csv(channel_, servers.toLatin1().constData()); rc != ARES_SUCCESS) {
            LOG_ERROR("Resolver servers '{}' refused: {}", servers.toStdString(), ares_strerror(rc));
            ares_destroy(channel_);
            channel_ = nullptr;
            return;
        }
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });
}

DnsReverseLookup::~DnsReverseLookup()
{
    if (channel_ != nullptr) {
        // Ends every query (their callbacks see ARES_EDESTRUCTION) and closes the sockets.
        cancelling_ = true;
        ares_destroy(channel_);
    }
}

void DnsReverseLookup::lookup(std::uint32_t address, Done done)
{
    if (channel_ == nullptr) {
        QMetaObject::invokeMethod(this, [done = std::move(done)] { done(Outcome::no_answer, {}); },
                                  Qt::QueuedConnection);
        return;
    }
    in_addr addr{};
    addr.s_addr = htonl(address);
    // The reply may come from the hosts file at once, inside this call; the query owns the callback either way.
    auto* query = new Query{this, std::move(done)};
    ares_gethostbyaddr(channel_, &addr, sizeof addr, AF_INET, &DnsReverseLookup::on_reply, query);
    arm_timer();
}

void DnsReverseLookup::cancel_all()
{
    if (channel_ == nullptr)
        return;
    cancelling_ = true;
    ares_cancel(channel_);
    cancelling_ = false;
    arm_timer();
}

void DnsReverseLookup::on_reply(void* raw_query, int status, int timeouts, hostent* host)
{
    const std::unique_ptr<Query> query(static_cast<Query*>(raw_query));
    if (query->owner->cancelling_ || status == ARES_ECANCELLED || status == ARES_EDESTRUCTION)
        return;
    switch (status) {
    case ARES_SUCCESS:
        if (host != nullptr && host->h_name != nullptr && is_acceptable_host_name(QByteArrayView(host->h_name)))
            query->done(Outcome::named, QString::fromUtf8(host->h_name));
        else
            query->done(Outcome::no_name, {});
        return;
    case ARES_ETIMEOUT:
    case ARES_ECONNREFUSED:
        query->done(Outcome::no_answer, {});
        return;
    case ARES_ENOTFOUND:
        // After the hosts file, a lookup whose every try timed out also ends as "not found".
        query->done(timeouts >= TRIES ? Outcome::no_answer : Outcome::no_name, {});
        return;
    default:
        // NXDOMAIN, no PTR record, a malformed or refused reply: the server answered, without a name.
        query->done(Outcome::no_name, {});
        return;
    }
}

void DnsReverseLookup::on_socket_state(void* self, ares_socket_t fd, int readable, int writable)
{
    static_cast<DnsReverseLookup*>(self)->watch_socket(fd, readable != 0, writable != 0);
}

void DnsReverseLookup::watch_socket(ares_socket_t fd, bool readable, bool writable)
{
    const auto update = [this, fd](QHash<ares_socket_t, QSocketNotifier*>& notifiers, QSocketNotifier::Type type,
                                   bool wanted) {
        const auto it = notifiers.find(fd);
        if (!wanted) {
            if (it != notifiers.end()) {
                // This may run inside the notifier's own signal: it goes once the loop is back.
                (*it)->setEnabled(false);
                (*it)->deleteLater();
                notifiers.erase(it);
            }
            return;
        }
        if (it != notifiers.end())
            return;
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), type, this);
        const bool read = type == QSocketNotifier::Read;
        connect(notifier, &QSocketNotifier::activated, this, [this, fd, read] {
            process(read ? fd : ARES_SOCKET_BAD, read ? ARES_SOCKET_BAD : fd);
        });
        notifiers.insert(fd, notifier);
    };
    update(read_notifiers_, QSocketNotifier::Read, readable);
    update(write_notifiers_, QSocketNotifier::Write, writable);
}

void DnsReverseLookup::process(ares_socket_t read_fd, ares_socket_t write_fd)
{
    // Also serves the retransmit and give-up times that have come.
    ares_process_fd(channel_, read_fd, write_fd);
    arm_timer();
}

void DnsReverseLookup::arm_timer()
{
    timeval wait{};
    if (ares_timeout(channel_, nullptr, &wait) == nullptr) {
        timer_.stop();
        return;
    }
    timer_.start(static_cast<int>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000));
}

} // namespace orvane
