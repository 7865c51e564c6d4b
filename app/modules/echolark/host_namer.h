#pragma once

#include "app/modules/echolark/device_lookup.h"
#include "app/modules/echolark/host_name_query.h"

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

class DnsReverseLookup;

// The naming phase of one sweep, run on a private event loop of the calling thread: reverse lookups for the live
// hosts, at most MAX_LOOKUPS_IN_FLIGHT at once; a host that DNS leaves unnamed is asked itself (NetBIOS, mDNS), at
// most MAX_HOSTS_ASKED at once. A rate-limited resolver that drops queries is asked again for as long as it answers
// others. Names go out in address order, each as soon as it and every host before it are
// named. The phase ends IDLE_LIMIT_MS after the last answer of any kind (or after its start): whoever is still
// waiting then gets ("Unknown", "Unknown"). A cleared running flag ends it within STOP_CHECK_MS.
class HostNamer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostNamer)
public:
    static constexpr int MAX_LOOKUPS_IN_FLIGHT = 32;
    static constexpr int MAX_HOSTS_ASKED = 64;
    // A lookup that went unanswered through all its tries is sent again while the resolver answers others.
    static constexpr int MAX_LOOKUPS_PER_HOST = 3;
    static constexpr int IDLE_LIMIT_MS = 3000;
    static constexpr int STOP_CHECK_MS = 50;

    using Name = std::pair<QString, QString>;
    // Called in address order, once per address until a stop.
    using Named = std::function<void(std::size_t index, const Name& name)>;

    // round_trips_ms: each address's round trip where one was measured (it sets how long the host itself is
    // waited for); missing or empty for none.
    HostNamer(std::vector<std::uint32_t> addresses, const std::atomic<bool>& running,
              const std::vector<std::optional<double>>& round_trips_ms = {});
    ~HostNamer() override;

    // Returns once every address was handed to `named`, or at a stop.
    void run(const Named& named);

private:
    enum class Stage : std::uint8_t { waiting, asking_dns, asking_host, named };
    struct Host {
        std::uint32_t address = 0;
        Stage stage = Stage::waiting;
        std::uint8_t lookups = 0;
        std::optional<double> round_trip_ms;
        Name name;
    };

    void start_more();
    void look_up(std::size_t index);
    void ask_host(std::size_t index);
    void on_dns_answer(std::size_t index, const std::optional<QString>& name, bool answered);
    void on_host_answer(std::size_t index, const HostNameQuery::Name& name);
    void set_name(std::size_t index, const Name& name);
    void heard_an_answer();
    void give_up();
    void check_stop();
    void hand_out_ready();
    void finish();

    const std::atomic<bool>& running_;
    const HostQueryPorts ports_;
    const ReverseLookup test_lookup_;
    std::vector<Host> hosts_;
    std::unique_ptr<DnsReverseLookup> dns_;
    const Named* named_ = nullptr;
    std::size_t next_lookup_ = 0;
    std::deque<std::size_t> lookups_again_;
    std::size_t next_handed_out_ = 0;
    std::vector<std::size_t> hosts_to_ask_;
    std::size_t next_host_to_ask_ = 0;
    int lookups_in_flight_ = 0;
    int hosts_in_flight_ = 0;
    bool starting_ = false;
    bool done_ = false;
    QTimer idle_;
    QTimer stop_check_;
    QEventLoop loop_;
};

// The name pair of one address, asked as a sweep asks it (reverse DNS, then the host itself).
std::pair<QString, QString> name_host(std::uint32_t address);

} // namespace orvane
