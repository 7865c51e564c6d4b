#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QProcess;

namespace orvane {

// A system command started directly (never through a shell): the program's name on PATH and its arguments.
struct SystemCommand {
    QString program;
    QStringList arguments;
};

// The operating system's name in lower case; only "windows" changes the commands.
QString current_os_type();

// One echo request with a one-second reply wait.
SystemCommand ping_command(const QString& os_type, const QString& ip);
// The sweep's live test of one ping child: it exited normally with status 0 and its output (any case) holds a TTL
// and does not say "unreachable".
bool is_live_ping_reply(bool normal_exit, int exit_code, const QString& output);
// The round-trip time that a ping's reply line reports ("time=0.205 ms", Windows' "time=12ms" and "time<1ms"), in
// milliseconds rounded to two decimals; nothing when the output shows none.
std::optional<double> reported_round_trip_ms(const QString& output);
// What a live ping's response time is: the reported round trip, else the child's wall time (rounded as well).
double ping_response_time(const QString& output, double wall_ms);
// The ARP table listing, numeric addresses.
SystemCommand arp_command(const QString& os_type);

// Every (address, MAC) pair of an ARP listing in order of appearance: the first address-shaped text of a line
// with the first MAC-shaped text after it on the same line; the search goes on after that MAC. The MAC is
// returned as written.
std::vector<std::pair<QString, QString>> parse_arp_output(const QString& output);

// The addresses of an ARP listing whose entries wait for a MAC or have given up ("<incomplete>" on Linux,
// "(incomplete)" on macOS): the system asked for them on its own link and heard nothing. In order of appearance.
std::vector<QString> parse_unresolved_arp_entries(const QString& output);

// How much of a child's standard output is kept: a real listing is far smaller, a broken or hostile one has no end.
inline constexpr qsizetype PING_OUTPUT_LIMIT = 1024 * 1024;
inline constexpr qsizetype ARP_OUTPUT_LIMIT = 16 * 1024 * 1024;

// A child's standard output up to a limit. What comes beyond it is still read, so the child never blocks on a
// full pipe, and dropped.
class BoundedOutput final {
public:
    explicit BoundedOutput(qsizetype limit) : limit_(limit) {}

    // Takes everything the child has written so far.
    void read_from(QProcess& process);
    // Hands over what was kept, once the child has ended; once something was dropped, only the whole lines
    // within the limit.
    QByteArray take();
    qint64 dropped_bytes() const { return dropped_; }

private:
    qsizetype limit_;
    QByteArray kept_;
    qint64 dropped_ = 0;
};

struct CommandOutput {
    QString text;
    // Bytes beyond the limit, read and dropped (the lines they cut short are dropped with them).
    qint64 dropped_bytes = 0;
};

// Runs the ARP listing and returns its standard output, at most `limit` bytes of it. Throws std::runtime_error
// when the command is missing, fails to start, exits with a status other than 0, or runs longer than timeout_ms
// (then it is killed).
CommandOutput run_arp_command(const QString& os_type, int timeout_ms, qsizetype limit = ARP_OUTPUT_LIMIT);

} // namespace orvane
