#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <ares.h>

#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace orvane {

// Test seam: the DNS servers that reverse lookups ask ("127.0.0.1:5300", c-ares's CSV form) instead of those of the
// system's resolver configuration; an empty text puts the system's back.
void set_dns_servers_override(const QString& servers);

// Reverse lookups through c-ares, driven by the event loop of the thread that owns this object: the system's
// resolver configuration and hosts file, short retransmits instead of the resolver's 5 s, any number of queries
// at once (the caller bounds them).
class DnsReverseLookup final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DnsReverseLookup)
public:
    // The first retransmit comes after this; c-ares doubles the wait for each further try (0.5 s, 1 s, 2 s).
    static constexpr int FIRST_TRY_TIMEOUT_MS = 500;
    static constexpr int TRIES = 3;

    enum class Outcome {
        named,     // the resolver (or the hosts file) gave a usable name
        no_name,   // the resolver answered without a usable name
        no_answer, // every try timed out, or no server could be reached
    };
    using Done = std::function<void(Outcome outcome, const QString& name)>;

    explicit DnsReverseLookup(QObject* parent = nullptr);
    ~DnsReverseLookup() override;

    // False when the resolver could not be set up; every lookup then ends at once with no_answer.
    bool is_ready() const { return channel_ != nullptr; }
    // `done` runs later, on this thread's event loop, unless cancel_all() or destruction comes first.
    void lookup(std::uint32_t address, Done done);
    // Drops every query in flight without calling their `done`.
    void cancel_all();

private:
    struct Query;
    static void on_socket_state(void* self, ares_socket_t fd, int readable, int writable);
    static void on_reply(void* query, int status, int timeouts, hostent* host);

    void watch_socket(ares_socket_t fd, bool readable, bool writable);
    void process(ares_socket_t read_fd, ares_socket_t write_fd);
    void arm_timer();

    ares_channel channel_ = nullptr;
    QHash<ares_socket_t, QSocketNotifier*> read_notifiers_;
    QHash<ares_socket_t, QSocketNotifier*> write_notifiers_;
    QTimer timer_;
    bool cancelling_ = false;
};

} // namespace orvane
