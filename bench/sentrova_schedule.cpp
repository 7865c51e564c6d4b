// The scheduler at load: N port monitors (1,000 by default) at a 10 s interval against loopback listeners (spread
// over 127.0.0.1 to 127.0.0.100, accepted and closed by a child process so that their cost is not counted), run by
// a MonitorRunner with the real checker on a temporary inventory. Measures how late each heartbeat started after
// its slot, the slots that got no heartbeat, the process's CPU time over wall time and its largest resident size,
// and the largest gap between the ticks of a 10 ms timer on the main thread (the window's event loop, which
// receives every heartbeat signal). Targets: every healthy check within 1 s of its slot, none missed; CPU under 5 %
// of one core for 1,000 monitors and under 25 % for 10,000; no event-loop gap over 50 ms.
// --silent P makes P % of the monitors silent targets (port 9, whose SYNs a firewall drops: --private-network
// makes a network namespace of the process's own for that, or bench/sentrova_schedule.sh runs it in one); each of
// their checks must end down within its 1 s connect limit. --drip P makes P % web monitors whose peers send a byte
// every half second for ever (each check ends at its 10 s deadline). Neither may make a healthy check late.
// --targets-file F writes the healthy and silent targets (ADDR:PORT, one a line) for a peer to check too, and
// creates F.ready once they listen. --outage N makes N healthy monitors depend on one more (their parent) and
// closes all N + 1 listeners at once --outage-at S seconds in (default: warm-up + 20 s): the alert rules must fold
// the outage into one alert, delivered within 40 s to a loopback webhook channel that counts what it receives,
// while every other check stays on time. With --page the monitors run as the window runs them: the Sentrova page
// (offscreen unless QT_QPA_PLATFORM says otherwise) owns the runner and refreshes its list from the heartbeats, on
// the main thread the timer watches.
//   bench_sentrova_schedule [--seconds S] [--warmup S] [--monitors N] [--interval S] [--silent P] [--drip P]
//                           [--private-network] [--targets-file F] [--page] [--outage N] [--outage-at S]
//                           (other arguments are ignored)
//
// Figures: see the README's Sentrova table (bench/sentrova_schedule.sh writes them).

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/gui/sentrova/page.h"
#include "app/modules/alerts/alert_dispatch.h"
#include "app/modules/sentrova/monitor_runner.h"
#include "app/modules/sentrova/monitor_store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr qint64 ON_TIME_MS = 1000;
constexpr int SILENT_PORT = 9;
constexpr qint64 CONNECT_LIMIT_MS = 1000;
constexpr qint64 LOOP_GAP_TARGET_MS = 50;
constexpr int LOOP_TIMER_MS = 10;
constexpr int ADDRESSES = 100;

struct Listener {
    int socket = -1;
    QString address;
    int port = 0;
    bool drip = false; // sends a byte every half second instead of closing
};

void raise_file_limit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One listening socket at a port the system picks on 127.0.0.<1 + n % 100>.
Listener listen_on(int n)
{
    Listener listener;
    const std::string address = "127.0.0." + std::to_string(1 + n % ADDRESSES);
    listener.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &bound.sin_addr);
    socklen_t length = sizeof(bound);
    if (listener.socket < 0 || ::bind(listener.socket, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0
        || ::listen(listener.socket, 64) != 0
        || getsockname(listener.socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        std::perror("listener");
        std::exit(1);
    }
    listener.address = QString::fromStdString(address);
    listener.port = ntohs(bound.sin_port);
    return listener;
}

volatile sig_atomic_t outage_now = 0;

// The child: accepts and closes every connection until the parent goes; a dripping listener's connections get
// "HTTP/1.1 200 OK\r\n" and then one byte every half second instead, for ever. On SIGUSR1 the first `outage`
// listeners close (their connects are refused from then on).
[[noreturn]] void serve(const std::vector<Listener>& listeners, std::size_t outage)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGUSR1, [](int) { outage_now = 1; });
    const std::string head = "HTTP/1.1 200 OK\r\n";
    std::vector<pollfd> polled;
    std::vector<bool> drips;
    for (const Listener& listener : listeners) {
        polled.push_back({listener.socket, POLLIN, 0});
        drips.push_back(listener.drip);
    }
    std::vector<std::pair<int, std::size_t>> dripping; // connection, bytes sent
    auto next_drip = std::chrono::steady_clock::now();
    for (;;) {
        if (::poll(polled.data(), polled.size(), 100) < 0 && errno != EINTR)
            _exit(1);
        if (outage_now == 1) {
            outage_now = 2;
            for (std::size_t i = 0; i < outage && i < polled.size(); ++i) {
                ::close(polled[i].fd);
                polled[i].fd = -1; // poll skips it
            }
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if ((polled[i].revents & POLLIN) == 0)
                continue;
            for (int accepted; (accepted = ::accept4(polled[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                if (drips[i])
                    dripping.emplace_back(accepted, 0);
                else
                    ::close(accepted);
            }
        }
        if (std::chrono::steady_clock::now() < next_drip)
            continue;
        next_drip += std::chrono::milliseconds(500);
        for (auto it = dripping.begin(); it != dripping.end();) {
            const char byte = it->second < head.size() ? head[it->second] : 'x';
            if (::send(it->first, &byte, 1, MSG_NOSIGNAL) == 1) {
                ++it->second;
                ++it;
            } else if (errno == EAGAIN) {
                ++it;
            } else {
                ::close(it->first);
                it = dripping.erase(it);
            }
        }
    }
}

// A network namespace of the process's own, before any thread: loopback up, SYNs to SILENT_PORT dropped.
bool make_private_network()
{
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET)");
        return false;
    }
    const std::string setup = "ip link set lo up && nft add table inet silent && nft add chain inet silent input "
                              "'{ type filter hook input priority 0; }' && nft add rule inet silent input tcp dport "
        + std::to_string(SILENT_PORT) + " 'tcp flags & (syn | ack) == syn' drop";
    return std::system(setup.c_str()) == 0;
}

// True when a connect to the silent port neither completes nor is refused within 300 ms.
bool silent_port_is_silent()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(SILENT_PORT);
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, 300);
    ::close(fd);
    return ready == 0;
}

double max_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A loopback webhook server on a thread of its own: answers every request 200 and notes when it came and its
// body's title.
class WebhookCounter final {
public:
    WebhookCounter()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &bound.sin_addr);
        socklen_t length = sizeof(bound);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) != 0
            || ::listen(socket_, 16) != 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            std::perror("webhook server");
            std::exit(1);
        }
        port_ = ntohs(bound.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~WebhookCounter()
    {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        thread_.join();
    }
    int port() const { return port_; }
    std::vector<std::pair<qint64, std::string>> received()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void serve()
    {
        for (int client; (client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            std::string request;
            char buffer[4096];
            for (;;) {
                const auto header_end = request.find("\r\n\r\n");
                if (header_end != std::string::npos) {
                    const auto length_at = request.find("Content-Length: ");
                    const std::size_t length
                        = length_at == std::string::npos ? 0 : std::stoul(request.substr(length_at + 16));
                    if (request.size() >= header_end + 4 + length)
                        break;
                }
                const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
            const auto title_at = request.find("\"title\":");
            std::string title = title_at == std::string::npos ? std::string() : request.substr(title_at + 8, 90);
            std::lock_guard lock(mutex_);
            received_.emplace_back(QDateTime::currentMSecsSinceEpoch(), title.substr(0, title.find("\",\"")));
        }
    }

    int socket_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::pair<qint64, std::string>> received_;
};

qint64 percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()) / 100.0));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 300;
    int warmup_s = 1;
    int count = 1000;
    int interval_s = 10;
    int silent_percent = 0;
    int drip_percent = 0;
    bool with_page = false;
    bool private_network = false;
    std::string targets_file;
    int outage = 0;
    int outage_at_s = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--page") == 0)
            with_page = true;
        else if (std::strcmp(argv[i], "--private-network") == 0)
            private_network = true;
        else if (i + 1 == argc)
            break;
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(5, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--warmup") == 0)
            warmup_s = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--monitors") == 0)
            count = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--interval") == 0)
            interval_s = std::max(orvane::Monitor::MIN_INTERVAL_S, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--silent") == 0)
            silent_percent = std::clamp(std::atoi(argv[++i]), 0, 100);
        else if (std::strcmp(argv[i], "--drip") == 0)
            drip_percent = std::clamp(std::atoi(argv[++i]), 0, 100);
        else if (std::strcmp(argv[i], "--targets-file") == 0)
            targets_file = argv[++i];
        else if (std::strcmp(argv[i], "--outage") == 0)
            outage = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--outage-at") == 0)
            outage_at_s = std::max(1, std::atoi(argv[++i]));
    }
    if (outage_at_s < 0)
        outage_at_s = warmup_s + 20;
    if (private_network && !make_private_network()) {
        std::fprintf(stderr, "cannot make a network namespace with a firewall (needs root, iproute2, nftables)\n");
        return 2;
    }
    if (silent_percent > 0 && !silent_port_is_silent()) {
        std::fprintf(stderr, "port %d answers here: silent targets need --private-network, or a network namespace "
                             "whose firewall drops its SYNs (bench/sentrova_schedule.sh)\n", SILENT_PORT);
        return 2;
    }
    raise_file_limit();
    // Monitor n is silent, dripping or healthy by its place in a cycle of 100, so that each kind is spread evenly.
    const auto kind_of = [&](int n) {
        const int place = n % 100;
        return place < silent_percent ? 's' : place < silent_percent + drip_percent ? 'd' : 'h';
    };
    std::vector<Listener> listeners;
    for (int n = 0; n < count; ++n) {
        if (kind_of(n) == 's') {
            Listener silent;
            silent.address = QStringLiteral("127.0.0.%1").arg(1 + n % ADDRESSES);
            silent.port = SILENT_PORT;
            listeners.push_back(silent);
            continue;
        }
        listeners.push_back(listen_on(n));
        listeners.back().drip = kind_of(n) == 'd';
    }
    // The outage's monitors: the first healthy ones, the parent first; their listeners are served first.
    std::vector<int> outage_monitors;
    for (int n = 0; n < count && static_cast<int>(outage_monitors.size()) < (outage > 0 ? outage + 1 : 0); ++n) {
        if (kind_of(n) == 'h')
            outage_monitors.push_back(n);
    }
    std::vector<Listener> served;
    for (const int n : outage_monitors)
        served.push_back(listeners[n]);
    for (int n = 0; n < count; ++n) {
        if (listeners[n].socket >= 0
            && std::find(outage_monitors.begin(), outage_monitors.end(), n) == outage_monitors.end())
            served.push_back(listeners[n]);
    }
    const pid_t server = fork();
    if (server < 0) {
        std::perror("fork");
        return 1;
    }
    if (server == 0)
        serve(served, outage_monitors.size());
    for (const Listener& listener : served)
        ::close(listener.socket);
    if (!targets_file.empty()) {
        // The port targets, for a peer that checks the same ones at the same time.
        FILE* file = std::fopen(targets_file.c_str(), "w");
        for (const Listener& listener : listeners) {
            if (!listener.drip)
                std::fprintf(file, "%s:%d\n", listener.address.toStdString().c_str(), listener.port);
        }
        std::fclose(file);
        std::fclose(std::fopen((targets_file + ".ready").c_str(), "w"));
    }

    int argc_qt = 1;
    if (with_page)
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const std::unique_ptr<QCoreApplication> application
        = with_page ? std::make_unique<QApplication>(argc_qt, argv) : std::make_unique<QCoreApplication>(argc_qt, argv);
    QCoreApplication& app = *application;
    orvane::logger().sinks().clear();
    QTemporaryDir dir;
    const fs::path base(dir.path().toStdString());
    const fs::path db_path = base / "orvane.db";
    orvane::paths::set_base_dir_override(base);
    orvane::set_database_override(db_path);
    orvane::init_db();
    std::map<qint64, orvane::Monitor> monitors;
    std::map<qint64, char> kinds;
    std::optional<qint64> parent_id;
    std::unique_ptr<WebhookCounter> webhook;
    std::unique_ptr<orvane::AlertDispatch> dispatch;
    if (outage > 0) {
        webhook = std::make_unique<WebhookCounter>();
        orvane::Channel channel;
        channel.kind = orvane::ChannelKind::webhook;
        channel.name = QStringLiteral("counter");
        channel.url = QStringLiteral("http://127.0.0.1:%1/hook").arg(webhook->port());
        qputenv("ORVANE_SECRET_STORE", "file");
        orvane::ChannelStore(orvane::engine(), *orvane::system_secret_store()).add(channel, {});
        dispatch = std::make_unique<orvane::AlertDispatch>(orvane::engine(), orvane::system_secret_store());
        dispatch->reload();
    }
    {
        orvane::MonitorStore store;
        for (int n = 0; n < count; ++n) {
            orvane::Monitor monitor;
            monitor.name = QStringLiteral("target-%1").arg(n);
            monitor.kind = kind_of(n) == 'd' ? orvane::MonitorKind::web : orvane::MonitorKind::port;
            monitor.target = monitor.kind == orvane::MonitorKind::web
                ? QStringLiteral("http://%1:%2/").arg(listeners[n].address).arg(listeners[n].port)
                : listeners[n].address;
            monitor.port = monitor.kind == orvane::MonitorKind::web ? 0 : listeners[n].port;
            monitor.interval_s = interval_s;
            monitor.retries = 0; // a silent target is down at its first unanswered check
            const bool in_outage
                = std::find(outage_monitors.begin(), outage_monitors.end(), n) != outage_monitors.end();
            if (in_outage && n != outage_monitors.front())
                monitor.parent_id = parent_id;
            monitor.id = store.add_monitor(monitor);
            if (in_outage && n == outage_monitors.front())
                parent_id = monitor.id;
            monitors.emplace(monitor.id, monitor);
            kinds.emplace(monitor.id, in_outage ? 'o' : kind_of(n));
        }
    }

    // Every heartbeat as (monitor, slot), counted on the main thread as the window would: the healthy ones'
    // lateness, and for the silent ones how long after its slot each was known to be down.
    std::set<std::pair<qint64, qint64>> slots_seen;
    std::vector<qint64> lateness;
    std::vector<qint64> silent_down_after;
    int not_up = 0;
    int silent_not_down = 0;
    int drip_checks = 0;
    int behind_s = 0;
    qint64 window_start = 0;
    qint64 window_end = 0;
    std::unique_ptr<orvane::MonitorRunner> own_runner;
    std::unique_ptr<orvane::SentrovaPage> page;
    if (with_page) {
        page = std::make_unique<orvane::SentrovaPage>();
        page->resize(1600, 1000);
        page->show();
    } else {
        own_runner = std::make_unique<orvane::MonitorRunner>(orvane::Engine(db_path));
    }
    orvane::MonitorRunner& runner = page ? page->runner() : *own_runner;
    QObject::connect(&runner, &orvane::MonitorRunner::heartbeat_recorded, &app, [&](const orvane::Heartbeat& beat) {
        const orvane::Monitor& monitor = monitors.at(beat.monitor_id);
        // The slot it was started for: the latest one at or before its start.
        const qint64 slot
            = orvane::MonitorScheduler::next_slot(monitor, beat.checked_at_ms - monitor.interval_s * 1000LL + 1);
        if (slot < window_start || slot >= window_end)
            return;
        switch (kinds.at(beat.monitor_id)) {
        case 'd':
            ++drip_checks;
            return;
        case 's':
            if (beat.state != orvane::HeartbeatState::down)
                ++silent_not_down;
            silent_down_after.push_back(QDateTime::currentMSecsSinceEpoch() - slot);
            break;
        case 'o': // down from the outage on, checked on time all the same
            lateness.push_back(beat.checked_at_ms - slot);
            break;
        default:
            lateness.push_back(beat.checked_at_ms - slot);
            if (beat.state != orvane::HeartbeatState::up)
                ++not_up;
        }
        slots_seen.emplace(beat.monitor_id, slot);
    });
    std::vector<std::string> alert_titles;
    if (dispatch) {
        QObject::connect(&runner, &orvane::MonitorRunner::alert_raised, &app,
            [&](const orvane::Monitor& monitor, const orvane::MonitorAlert& alert) {
                alert_titles.push_back(alert.title.toStdString());
                dispatch->alert(orvane::alert_message(alert, QDateTime::currentMSecsSinceEpoch(), &monitor));
            });
    }
    QObject::connect(&runner, &orvane::MonitorRunner::lateness_measured, &app,
                     [&](qint64, int behind) { behind_s = std::max(behind_s, behind); });

    QElapsedTimer loop_clock;
    qint64 last_tick = -1;
    qint64 max_gap = 0;
    int long_gaps = 0;
    QTimer loop_timer;
    loop_timer.setTimerType(Qt::PreciseTimer);
    loop_timer.setInterval(LOOP_TIMER_MS);
    QObject::connect(&loop_timer, &QTimer::timeout, &app, [&] {
        const qint64 at = loop_clock.elapsed();
        if (last_tick >= 0 && at >= warmup_s * 1000LL) {
            max_gap = std::max(max_gap, at - last_tick);
            if (at - last_tick > LOOP_GAP_TARGET_MS)
                ++long_gaps;
        }
        last_tick = at;
    });

    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    // The warm-up is the start (loading the monitors); the last seconds' checks may still be running.
    window_start = started + warmup_s * 1000LL;
    window_end = started + seconds * 1000LL - 2000 - (drip_percent > 0 ? 10'000 : 0);
    double cpu_start = 0;
    QElapsedTimer wall;
    QTimer::singleShot(0, &app, [&] {
        loop_clock.start();
        loop_timer.start();
        if (page)
            page->start_monitoring();
        else
            runner.start();
    });
    QTimer::singleShot(warmup_s * 1000, &app, [&] {
        cpu_start = cpu_seconds();
        wall.start();
    });
    qint64 outage_started = 0;
    if (outage > 0) {
        QTimer::singleShot(outage_at_s * 1000, &app, [&] {
            outage_started = QDateTime::currentMSecsSinceEpoch();
            kill(server, SIGUSR1);
        });
    }
    QTimer::singleShot(seconds * 1000, &app, [&] { app.quit(); });
    app.exec();
    const double cpu = cpu_seconds() - cpu_start;
    const double wall_s = static_cast<double>(wall.elapsed()) / 1000.0;
    QElapsedTimer stopping;
    stopping.start();
    if (page)
        page->stop_monitoring();
    else
        runner.stop();
    const qint64 stop_ms = stopping.elapsed();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    qint64 expected = 0;
    for (const auto& [id, monitor] : monitors) {
        if (kinds.at(id) == 'd')
            continue;
        for (qint64 slot = orvane::MonitorScheduler::next_slot(monitor, window_start); slot < window_end;
             slot += monitor.interval_s * 1000LL)
            ++expected;
    }
    const qint64 missed = expected - static_cast<qint64>(slots_seen.size());
    const qint64 late = std::count_if(lateness.begin(), lateness.end(), [](qint64 ms) { return ms > ON_TIME_MS; });
    const qint64 silent_late = std::count_if(silent_down_after.begin(), silent_down_after.end(),
                                             [](qint64 ms) { return ms > CONNECT_LIMIT_MS + ON_TIME_MS; });
    const double cpu_share = cpu / wall_s;
    const double cpu_target = count >= 5000 ? 0.25 : 0.05;
    const bool on_time = late == 0 && missed == 0 && silent_late == 0 && silent_not_down == 0;
    const bool loop_ok = max_gap <= LOOP_GAP_TARGET_MS;
    const double checks_per_s = static_cast<double>(lateness.size() + silent_down_after.size() + drip_checks)
        / (static_cast<double>(window_end - window_start) / 1000.0);

    std::printf("%s%d monitors at %d s (%d %% silent, %d %% dripping web), measured over %.0f s after %d s: "
                "%zu healthy heartbeats (%d not up), %zu silent, %d dripping; %lld slots\n",
                page ? "with the page: " : "", count, interval_s, silent_percent, drip_percent, wall_s, warmup_s,
                lateness.size(), not_up, silent_down_after.size(), drip_checks, static_cast<long long>(expected));
    std::printf("healthy lateness after the slot: median %lld ms, p99 %lld ms, max %lld ms; over 1 s: %lld; "
                "missed slots: %lld  %s\n",
                static_cast<long long>(percentile(lateness, 50)), static_cast<long long>(percentile(lateness, 99)),
                static_cast<long long>(percentile(lateness, 100)), static_cast<long long>(late),
                static_cast<long long>(missed), on_time ? "PASS" : "FAIL");
    if (silent_percent > 0)
        std::printf("silent targets known down after their slot: median %lld ms, max %lld ms (limit %lld ms + 1 s); "
                    "not down: %d\n",
                    static_cast<long long>(percentile(silent_down_after, 50)),
                    static_cast<long long>(percentile(silent_down_after, 100)),
                    static_cast<long long>(CONNECT_LIMIT_MS), silent_not_down);
    std::printf("CPU: %.2f s over %.0f s = %.2f %% of one core, %.3f CPU-s per 1,000 checks (%.0f checks/s; "
                "target < %.0f %%)  %s\n",
                cpu, wall_s, cpu_share * 100, checks_per_s > 0 ? cpu / (checks_per_s * wall_s) * 1000 : 0.0,
                checks_per_s, cpu_target * 100, cpu_share < cpu_target ? "PASS" : "FAIL");
    std::printf("memory: largest resident size %.0f MB; behind schedule at most %d s; stop took %lld ms\n",
                max_rss_mb(), behind_s, static_cast<long long>(stop_ms));
    std::printf("main event loop: largest gap between 10 ms timer ticks %lld ms, gaps over 50 ms: %d  %s\n",
                static_cast<long long>(max_gap), long_gaps, loop_ok ? "PASS" : "FAIL");
    if (outage > 0) {
        const auto received = webhook->received();
        const qint64 first = received.empty() ? -1 : received.front().first - outage_started;
        const bool one_in_time = received.size() == 1 && first >= 0 && first <= 40'000;
        std::printf("outage: %d monitors behind one parent went down %d s in; alerts raised: %zu; webhook requests: "
                    "%zu, the first %.1f s after the outage  %s\n",
                    outage, outage_at_s, alert_titles.size(), received.size(), static_cast<double>(first) / 1000.0,
                    one_in_time ? "PASS" : "FAIL");
        for (const auto& [at, title] : received)
            std::printf("  webhook title: %s\n", title.c_str());
    }
    dispatch.reset();
    orvane::set_database_override(std::nullopt);
    return 0;
}
