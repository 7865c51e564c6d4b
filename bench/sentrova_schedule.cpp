// The scheduler at load: 1,000 port monitors at a 10 s interval against loopback listeners (spread over
// 127.0.0.1 to 127.0.0.100, accepted and closed by a child process so that their cost is not counted), run by a
// MonitorRunner with the real checker on a temporary inventory for 5 minutes. Measures how late each heartbeat
// started after its slot, the slots that got no heartbeat, the process's CPU time over wall time, and the largest
// gap between the ticks of a 10 ms timer on the main thread (the window's event loop, which receives every
// heartbeat signal). Targets: every check within 1 s of its slot, none missed, CPU under 5 % of one core, no
// event-loop gap over 50 ms.
// With --page the monitors run as the window runs them: the Sentrova page (offscreen unless QT_QPA_PLATFORM says
// otherwise) owns the runner and refreshes its list from the heartbeats, on the main thread the timer watches.
//   bench_sentrova_schedule [--seconds S] [--monitors N] [--interval S] [--page]   (other arguments are ignored)
//
// Measured on the 2-core shared development machine (RelWithDebInfo, other builds running), 5 minutes: 29,701
// heartbeats for 29,701 slots, none missed; lateness median 100 ms, max 202 ms (the 200 ms tick); CPU 1.9 % of one
// core (3.9 % with a disk flush at every heartbeat's commit, before the store's synchronous = NORMAL); largest
// event-loop gap 19 ms. With --page, 5 minutes: 29,700 heartbeats for 29,700 slots, none missed; lateness median
// 100 ms, max 216 ms; CPU 4.1 % of one core; largest event-loop gap 46 ms (it was minutes before the page held its
// column widths, then 84 ms before it read the statuses on a thread of its own and paced its refreshes by cost).

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/core/paths.h"
#include "app/gui/sentrova/page.h"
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
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr qint64 ON_TIME_MS = 1000;
constexpr double CPU_TARGET = 0.05;
constexpr qint64 LOOP_GAP_TARGET_MS = 50;
constexpr int LOOP_TIMER_MS = 10;
constexpr int ADDRESSES = 100;

struct Listener {
    int socket = -1;
    QString address;
    int port = 0;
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

// The child: accepts and closes every connection until the parent goes.
[[noreturn]] void serve(const std::vector<Listener>& listeners)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<pollfd> polled;
    for (const Listener& listener : listeners)
        polled.push_back({listener.socket, POLLIN, 0});
    for (;;) {
        if (::poll(polled.data(), polled.size(), 1000) < 0 && errno != EINTR)
            _exit(1);
        for (pollfd& entry : polled) {
            if ((entry.revents & POLLIN) == 0)
                continue;
            for (int accepted; (accepted = ::accept4(entry.fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                ::close(accepted);
        }
    }
}

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
    int count = 1000;
    int interval_s = 10;
    bool with_page = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--page") == 0)
            with_page = true;
        else if (i + 1 == argc)
            break;
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(5, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--monitors") == 0)
            count = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--interval") == 0)
            interval_s = std::max(orvane::Monitor::MIN_INTERVAL_S, std::atoi(argv[++i]));
    }
    raise_file_limit();
    std::vector<Listener> listeners;
    for (int n = 0; n < count; ++n)
        listeners.push_back(listen_on(n));
    const pid_t server = fork();
    if (server < 0) {
        std::perror("fork");
        return 1;
    }
    if (server == 0)
        serve(listeners);
    for (const Listener& listener : listeners)
        ::close(listener.socket);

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
    {
        orvane::MonitorStore store;
        for (int n = 0; n < count; ++n) {
            orvane::Monitor monitor;
            monitor.name = QStringLiteral("listener-%1").arg(n);
            monitor.kind = orvane::MonitorKind::port;
            monitor.target = listeners[n].address;
            monitor.port = listeners[n].port;
            monitor.interval_s = interval_s;
            monitor.id = store.add_monitor(monitor);
            monitors.emplace(monitor.id, monitor);
        }
    }

    // Every heartbeat as (monitor, slot) with its lateness, counted on the main thread as the window would.
    std::set<std::pair<qint64, qint64>> slots_seen;
    std::vector<qint64> lateness;
    int not_up = 0;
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
        slots_seen.emplace(beat.monitor_id, slot);
        lateness.push_back(beat.checked_at_ms - slot);
        if (beat.state != orvane::HeartbeatState::up)
            ++not_up;
    });

    QElapsedTimer loop_clock;
    qint64 last_tick = -1;
    qint64 max_gap = 0;
    int long_gaps = 0;
    QTimer loop_timer;
    loop_timer.setTimerType(Qt::PreciseTimer);
    loop_timer.setInterval(LOOP_TIMER_MS);
    QObject::connect(&loop_timer, &QTimer::timeout, &app, [&] {
        const qint64 at = loop_clock.elapsed();
        if (last_tick >= 0) {
            max_gap = std::max(max_gap, at - last_tick);
            if (at - last_tick > LOOP_GAP_TARGET_MS)
                ++long_gaps;
        }
        last_tick = at;
    });

    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    // The first second is the start (loading 1,000 monitors); the last seconds' checks may still be running.
    window_start = started + 1000;
    window_end = started + seconds * 1000LL - 2000;
    double cpu_start = 0;
    QElapsedTimer wall;
    QTimer::singleShot(0, &app, [&] {
        cpu_start = cpu_seconds();
        wall.start();
        loop_clock.start();
        loop_timer.start();
        if (page)
            page->start_monitoring();
        else
            runner.start();
    });
    QTimer::singleShot(seconds * 1000, &app, [&] { app.quit(); });
    app.exec();
    const double cpu = cpu_seconds() - cpu_start;
    const double wall_s = static_cast<double>(wall.elapsed()) / 1000.0;
    if (page)
        page->stop_monitoring();
    else
        runner.stop();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    qint64 expected = 0;
    for (const auto& [id, monitor] : monitors) {
        for (qint64 slot = orvane::MonitorScheduler::next_slot(monitor, window_start); slot < window_end;
             slot += monitor.interval_s * 1000LL)
            ++expected;
    }
    const qint64 missed = expected - static_cast<qint64>(slots_seen.size());
    const qint64 late = std::count_if(lateness.begin(), lateness.end(), [](qint64 ms) { return ms > ON_TIME_MS; });
    const double cpu_share = cpu / wall_s;
    const bool on_time = late == 0 && missed == 0;
    const bool cpu_ok = cpu_share < CPU_TARGET;
    const bool loop_ok = max_gap <= LOOP_GAP_TARGET_MS;

    std::printf("%s%d port monitors at %d s for %.0f s: %zu heartbeats (%d not up) for %lld slots\n", page ? "with the page: " : "", count,
        interval_s, wall_s, lateness.size(), not_up, static_cast<long long>(expected));
    std::printf("lateness after the slot: median %lld ms, p99 %lld ms, max %lld ms; over 1 s: %lld; missed slots: "
                "%lld  %s\n",
        static_cast<long long>(percentile(lateness, 50)), static_cast<long long>(percentile(lateness, 99)),
        static_cast<long long>(percentile(lateness, 100)), static_cast<long long>(late),
        static_cast<long long>(missed), on_time ? "PASS" : "FAIL");
    std::printf("CPU: %.2f s over %.0f s = %.2f %% of one core (target < 5 %%)  %s\n", cpu, wall_s, cpu_share * 100,
        cpu_ok ? "PASS" : "FAIL");
    std::printf("main event loop: largest gap between 10 ms timer ticks %lld ms, gaps over 50 ms: %d  %s\n",
        static_cast<long long>(max_gap), long_gaps, loop_ok ? "PASS" : "FAIL");
    orvane::set_database_override(std::nullopt);
    return 0;
}
