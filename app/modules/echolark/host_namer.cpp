#include "app/modules/echolark/host_namer.h"

#include "app/modules/echolark/device_lookup.h"
#include "app/modules/echolark/dns_reverse_lookup.h"
#include "app/modules/echolark/network.h"

namespace orvane {

namespace {

const HostNamer::Name UNKNOWN_NAME{QStringLiteral("Unknown"), QStringLiteral("Unknown")};

bool asks_hosts(const HostQueryPorts& ports)
{
    return ports.netbios != 0 || ports.mdns != 0;
}

} // namespace

HostNamer::HostNamer(std::vector<std::uint32_t> addresses, const std::atomic<bool>& running,
                     const std::vector<std::optional<double>>& round_trips_ms)
    : running_(running), ports_(host_query_ports()), test_lookup_(current_reverse_lookup())
{
    hosts_.reserve(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i)
        hosts_.push_back(Host{addresses[i], Stage::waiting, 0,
                              i < round_trips_ms.size() ? round_trips_ms[i] : std::nullopt, {}});
    if (!test_lookup_)
        dns_ = std::make_unique<DnsReverseLookup>();

    idle_.setSingleShot(true);
    idle_.setTimerType(Qt::PreciseTimer);
    connect(&idle_, &QTimer::timeout, this, &HostNamer::give_up);
    stop_check_.setInterval(STOP_CHECK_MS);
    connect(&stop_check_, &QTimer::timeout, this, &HostNamer::check_stop);
}

HostNamer::~HostNamer() = default;

void HostNamer::run(const Named& named)
{
    if (hosts_.empty())
        return;
    named_ = &named;
    idle_.start(IDLE_LIMIT_MS);
    stop_check_.start();
    start_more();
    if (!done_)
        loop_.exec();
    idle_.stop();
    stop_check_.stop();
    // Queries still out are dropped with their sockets, before `named` goes out of scope.
    if (dns_)
        dns_->cancel_all();
    qDeleteAll(findChildren<HostNameQuery*>(Qt::FindDirectChildrenOnly));
    named_ = nullptr;
}

void HostNamer::start_more()
{
    // Answers that come inside this loop (the hosts file, a test resolver) call back here; one pass does it all.
    if (starting_)
        return;
    starting_ = true;
    while (!done_ && running_.load()) {
        if (!lookups_again_.empty() && lookups_in_flight_ < MAX_LOOKUPS_IN_FLIGHT) {
            const std::size_t index = lookups_again_.front();
            lookups_again_.pop_front();
            look_up(index);
        } else if (next_lookup_ < hosts_.size() && lookups_in_flight_ < MAX_LOOKUPS_IN_FLIGHT) {
            look_up(next_lookup_++);
        } else if (next_host_to_ask_ < hosts_to_ask_.size() && hosts_in_flight_ < MAX_HOSTS_ASKED) {
            ask_host(hosts_to_ask_[next_host_to_ask_++]);
        } else {
            break;
        }
    }
    starting_ = false;
    check_stop();
}

void HostNamer::look_up(std::size_t index)
{
    Host& host = hosts_[index];
    host.stage = Stage::asking_dns;
    ++host.lookups;
    ++lookups_in_flight_;
    if (test_lookup_) {
        on_dns_answer(index, test_lookup_(address_text(host.address)), true);
        return;
    }
    dns_->lookup(host.address, [this, index](DnsReverseLookup::Outcome outcome, const QString& name) {
        using Outcome = DnsReverseLookup::Outcome;
        on_dns_answer(index, outcome == Outcome::named ? std::optional(name) : std::nullopt,
                      outcome != Outcome::no_answer);
    });
}

void HostNamer::on_dns_answer(std::size_t index, const std::optional<QString>& name, bool answered)
{
    --lookups_in_flight_;
    if (answered)
        heard_an_answer();
    if (hosts_[index].stage != Stage::asking_dns)
        return; // given up on already
    if (name && !name->isEmpty()) {
        set_name(index, {*name, REVERSE_DNS_SOURCE});
    } else if (!answered && hosts_[index].lookups < MAX_LOOKUPS_PER_HOST) {
        // Asked again before any new address: the rows after it wait for its name.
        lookups_again_.push_back(index);
    } else if (asks_hosts(ports_)) {
        hosts_[index].stage = Stage::asking_host;
        hosts_to_ask_.push_back(index);
    } else {
        set_name(index, UNKNOWN_NAME);
    }
    start_more();
}

void HostNamer::ask_host(std::size_t index)
{
    ++hosts_in_flight_;
    auto* query = new HostNameQuery(hosts_[index].address, ports_,
                                    HostNameQuery::retry_ms_for(hosts_[index].round_trip_ms), this);
    connect(query, &HostNameQuery::heard_back, this, &HostNamer::heard_an_answer);
    connect(query, &HostNameQuery::finished, this, [this, index, query](const HostNameQuery::Name& name) {
        query->deleteLater();
        on_host_answer(index, name);
    });
    query->start();
}

void HostNamer::on_host_answer(std::size_t index, const HostNameQuery::Name& name)
{
    --hosts_in_flight_;
    if (hosts_[index].stage != Stage::asking_host)
        return;
    set_name(index, name.value_or(UNKNOWN_NAME));
    start_more();
}

void HostNamer::set_name(std::size_t index, const Name& name)
{
    hosts_[index].stage = Stage::named;
    hosts_[index].name = name;
    hand_out_ready();
}

void HostNamer::heard_an_answer()
{
    // While answers keep coming (a slow or rate-limited resolver), naming goes on.
    if (!done_)
        idle_.start(IDLE_LIMIT_MS);
}

void HostNamer::give_up()
{
    for (Host& host : hosts_) {
        if (host.stage != Stage::named) {
            host.stage = Stage::named;
            host.name = UNKNOWN_NAME;
        }
    }
    hand_out_ready();
}

void HostNamer::check_stop()
{
    if (!done_ && !running_.load())
        finish();
}

void HostNamer::hand_out_ready()
{
    while (!done_ && next_handed_out_ < hosts_.size() && hosts_[next_handed_out_].stage == Stage::named) {
        const std::size_t index = next_handed_out_++;
        (*named_)(index, hosts_[index].name);
    }
    if (next_handed_out_ == hosts_.size())
        finish();
}

void HostNamer::finish()
{
    if (done_)
        return;
    done_ = true;
    loop_.quit();
}

std::pair<QString, QString> name_host(std::uint32_t address)
{
    const std::atomic<bool> running{true};
    HostNamer namer({address}, running);
    HostNamer::Name result = UNKNOWN_NAME;
    namer.run([&result](std::size_t, const HostNamer::Name& name) { result = name; });
    return result;
}

} // namespace orvane
