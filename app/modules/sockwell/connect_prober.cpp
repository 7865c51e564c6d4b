#include "app/modules/sockwell/connect_prober.h"

#include "app/core/text.h"
#include "app/modules/sockwell/tcp_socket.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <set>
#include <unordered_map>

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FLAG_CHECK = std::chrono::milliseconds(100);
// Open files kept for everything else: the database, the log, web checks, ping children's pipes.
constexpr int FILE_RESERVE = 256;
constexpr int MAX_CAPACITY = 16384;

} // namespace

// The prober's side on its own thread: the connects in flight, each with its notifier and its deadline.
class ConnectProberLoop final : public QObject {
public:
    explicit ConnectProberLoop(std::chrono::milliseconds limit) : limit_(limit)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &ConnectProberLoop::expire);
    }

    void begin(ConnectProber::Request request)
    {
        PortProbe probe;
        probe.port = request.port;
        if (!request.running->load()) {
            probe.outcome = PortProbe::Outcome::cancelled;
            request.done(std::move(probe));
            return;
        }
        quint32 address = 0;
        if (inet_pton(AF_INET, request.ip.toStdString().c_str(), &address) != 1) {
            probe.outcome = PortProbe::Outcome::failed;
            probe.failure = "not an IPv4 address";
            request.done(std::move(probe));
            return;
        }
        const tcp::Socket socket = tcp::open_nonblocking();
        if (socket == tcp::NO_SOCKET) {
            probe.outcome = PortProbe::Outcome::failed;
            probe.failure = "no socket: " + tcp::error_text(tcp::last_error());
            request.done(std::move(probe));
            return;
        }
        const Clock::time_point start = Clock::now();
        const int error = tcp::start_connect(socket, address, request.port);
        if (error == 0 || !tcp::is_connect_in_progress(error)) {
            finish(socket, error == 0, start, std::move(request.done), probe);
            return;
        }
        QSocketNotifier* notifier = take_notifier(socket);
        const Clock::time_point deadline = start + limit_;
        attempts_.emplace(socket, Attempt{notifier, start, deadline, std::move(request.running),
                                          std::move(request.done), request.port});
        deadlines_.emplace(deadline, socket);
        arm();
    }

    void cancel_all()
    {
        std::vector<tcp::Socket> sockets;
        for (const auto& [socket, attempt] : attempts_)
            sockets.push_back(socket);
        for (tcp::Socket socket : sockets)
            end(socket, PortProbe::Outcome::cancelled);
    }

private:
    struct Attempt {
        QSocketNotifier* notifier;
        Clock::time_point start;
        Clock::time_point deadline;
        std::shared_ptr<const std::atomic<bool>> running;
        ConnectProber::Done done;
        int port;
    };

    // Notifiers are kept and given the next socket: a thousand connects a second need no thousand allocations.
    QSocketNotifier* take_notifier(tcp::Socket socket)
    {
        QSocketNotifier* notifier = nullptr;
        if (spare_.empty()) {
            notifier = new QSocketNotifier(QSocketNotifier::Write, this);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this](QSocketDescriptor descriptor) { connected(static_cast<tcp::Socket>(descriptor)); });
        } else {
            notifier = spare_.back();
            spare_.pop_back();
        }
        notifier->setSocket(socket);
        notifier->setEnabled(true);
        return notifier;
    }

    void connected(tcp::Socket socket)
    {
        const auto found = attempts_.find(socket);
        if (found == attempts_.end())
            return;
        const bool open = tcp::pending_error(socket) == 0;
        end(socket, open ? PortProbe::Outcome::open : PortProbe::Outcome::closed);
    }

    // Ends an attempt in flight: its notifier goes back to the spares, its socket is closed, its caller told.
    void end(tcp::Socket socket, PortProbe::Outcome outcome)
    {
        auto found = attempts_.find(socket);
        Attempt attempt = std::move(found->second);
        attempts_.erase(found);
        deadlines_.erase({attempt.deadline, socket});
        attempt.notifier->setEnabled(false);
        attempt.notifier->setSocket(-1);
        spare_.push_back(attempt.notifier);
        PortProbe probe;
        probe.port = attempt.port;
        if (outcome == PortProbe::Outcome::open || outcome == PortProbe::Outcome::closed) {
            finish(socket, outcome == PortProbe::Outcome::open, attempt.start, std::move(attempt.done), probe);
            return;
        }
        tcp::close_socket(socket);
        probe.outcome = outcome;
        attempt.done(std::move(probe));
    }

    // Closes the socket and reports it open (unless it connected to itself) or closed.
    static void finish(tcp::Socket socket, bool open, Clock::time_point start, const ConnectProber::Done& done,
                       PortProbe& probe)
    {
        const Clock::time_point end = Clock::now();
        open = open && !is_self_connected(socket);
        tcp::close_socket(socket);
        probe.outcome = open ? PortProbe::Outcome::open : PortProbe::Outcome::closed;
        if (open) {
            probe.response_time = round_ms(std::chrono::duration<double, std::milli>(end - start).count());
        }
        done(std::move(probe));
    }

    void expire()
    {
        const Clock::time_point now = Clock::now();
        while (!deadlines_.empty() && deadlines_.begin()->first <= now)
            end(deadlines_.begin()->second, PortProbe::Outcome::closed);
        std::vector<tcp::Socket> stopped;
        for (const auto& [socket, attempt] : attempts_) {
            if (!attempt.running->load())
                stopped.push_back(socket);
        }
        for (tcp::Socket socket : stopped)
            end(socket, PortProbe::Outcome::cancelled);
        last_flag_check_ = now;
        arm();
    }

    // The timer goes off at the next deadline, and at least every FLAG_CHECK while anything is in flight.
    void arm()
    {
        if (deadlines_.empty()) {
            timer_.stop();
            return;
        }
        const Clock::time_point now = Clock::now();
        if (last_flag_check_ + FLAG_CHECK < now)
            last_flag_check_ = now;
        const Clock::time_point wake = std::min(deadlines_.begin()->first, last_flag_check_ + FLAG_CHECK);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Clock::duration::zero()));
        if (!timer_.isActive() || wake < timer_wake_) {
            timer_wake_ = wake;
            timer_.start(static_cast<int>(wait.count()));
        }
    }

    const std::chrono::milliseconds limit_;
    std::unordered_map<tcp::Socket, Attempt> attempts_;
    std::set<std::pair<Clock::time_point, tcp::Socket>> deadlines_;
    std::vector<QSocketNotifier*> spare_;
    QTimer timer_{this};
    Clock::time_point timer_wake_;
    Clock::time_point last_flag_check_ = Clock::now();
};

ConnectProber::ConnectProber(std::chrono::milliseconds attempt_limit) : loop_(new ConnectProberLoop(attempt_limit))
{
    thread_.setObjectName(QStringLiteral("connect-prober"));
    loop_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, loop_, &QObject::deleteLater);
    thread_.start();
}

ConnectProber::~ConnectProber()
{
    QMetaObject::invokeMethod(
        loop_,
        [this] {
            for (Request& request : take_requests()) {
                PortProbe probe;
                probe.port = request.port;
                probe.outcome = PortProbe::Outcome::cancelled;
                request.done(std::move(probe));
            }
            loop_->cancel_all();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void ConnectProber::start(const QString& ip, int port, std::shared_ptr<const std::atomic<bool>> running, Done done)
{
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        first = requests_.empty();
        requests_.push_back({ip, port, std::move(running), std::move(done)});
    }
    if (!first)
        return;
    QMetaObject::invokeMethod(
        loop_,
        [this] {
            for (Request& request : take_requests())
                loop_->begin(std::move(request));
        },
        Qt::QueuedConnection);
}

std::vector<ConnectProber::Request> ConnectProber::take_requests()
{
    std::vector<Request> taken;
    const std::lock_guard lock(mutex_);
    taken.swap(requests_);
    return taken;
}

int ConnectProber::capacity()
{
    static const int files = [] {
#ifdef _WIN32
        return 4096;
#else
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 1024;
        if (limit.rlim_cur < limit.rlim_max) {
            // Nothing here waits with select(), whose sets end at 1024 descriptors.
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
            getrlimit(RLIMIT_NOFILE, &limit);
        }
        return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
#endif
    }();
    return std::clamp((files - FILE_RESERVE) / 2, 1, MAX_CAPACITY);
}

} // namespace orvane
