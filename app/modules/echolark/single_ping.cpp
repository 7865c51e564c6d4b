#include "app/modules/echolark/single_ping.h"

#include "app/core/text.h"
#include "app/modules/echolark/icmp_echo_socket.h"
#include "app/modules/echolark/icmp_sweep.h"
#include "app/modules/echolark/network.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

constexpr int POLL_MS = 50;

void kill_and_reap(QProcess& process)
{
    process.kill();
    process.waitForFinished(-1);
}

// One echo request through the socket; the reply is waited for as the ping command waits (a second), or up to
// the deadline when that is shorter.
PingResult ping_through(IcmpEchoSocket& socket, std::uint32_t address, const std::atomic<bool>& running,
                        int deadline_ms)
{
    // Any sequence will do: the socket's identifier, or the kernel, keeps other pings' replies out.
    constexpr std::uint16_t SEQUENCE = 1;
    int error = 0;
    QElapsedTimer clock;
    clock.start();
    if (socket.send(address, SEQUENCE, &error) != IcmpEchoSocket::SendResult::sent)
        return {false, 0.0, QStringLiteral("No reply: %1").arg(QString::fromLocal8Bit(std::strerror(error)))};
    const int wait_ms = std::min(deadline_ms, IcmpSweep::REPLY_WAIT_MS);
    while (clock.elapsed() < wait_ms) {
        if (!running.load())
            return {false, 0.0, QStringLiteral("Check stopped")};
        if (!socket.wait_readable(static_cast<int>(std::min<qint64>(POLL_MS, wait_ms - clock.elapsed()))))
            continue;
        while (const std::optional<IcmpEchoSocket::Reply> reply = socket.receive()) {
            if (reply->address == address && reply->sequence == SEQUENCE)
                return {true, round_ms(static_cast<double>(clock.nsecsElapsed()) / 1e6), QString()};
        }
    }
    if (wait_ms < IcmpSweep::REPLY_WAIT_MS)
        return {false, round_ms(static_cast<double>(clock.nsecsElapsed()) / 1e6),
                QStringLiteral("No reply within %1 ms").arg(deadline_ms)};
    return {false, round_ms(static_cast<double>(clock.nsecsElapsed()) / 1e6), QStringLiteral("No reply")};
}

} // namespace

PingResult ping_once(const QString& ip, const std::atomic<bool>& running, const QString& os_type, int deadline_ms)
{
    // A name is left to the ping command, which resolves it.
    if (const std::optional<std::uint32_t> address = parse_address(ip); address && echo_method() == EchoMethod::automatic) {
        if (std::optional<IcmpEchoSocket> socket = IcmpEchoSocket::open())
            return ping_through(*socket, *address, running, deadline_ms);
    }
    const SystemCommand command = ping_command(os_type, ip);
    const QString program = QStandardPaths::findExecutable(command.program);
    if (program.isEmpty())
        return {false, 0.0, QStringLiteral("ping not found on PATH")};

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    BoundedOutput output(PING_OUTPUT_LIMIT);
    process.start(program, command.arguments);
    if (!process.waitForStarted())
        return {false, 0.0, QStringLiteral("Failed to start ping: %1").arg(process.errorString())};
    QElapsedTimer clock;
    clock.start();

    while (process.state() != QProcess::NotRunning && !process.waitForFinished(POLL_MS)) {
        // Read as it comes, so that a child that prints without end neither fills memory nor blocks on its pipe.
        output.read_from(process);
        if (!running.load()) {
            kill_and_reap(process);
            return {false, 0.0, QStringLiteral("Check stopped")};
        }
        if (clock.elapsed() >= deadline_ms) {
            kill_and_reap(process);
            return {false, round_ms(static_cast<double>(clock.nsecsElapsed()) / 1e6),
                QStringLiteral("No reply within %1 ms").arg(deadline_ms)};
        }
    }
    const double elapsed_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    output.read_from(process);
    const QString text = QString::fromUtf8(output.take());
    const bool live = is_live_ping_reply(process.exitStatus() == QProcess::NormalExit, process.exitCode(), text);
    return {live, ping_response_time(text, elapsed_ms), live ? QString() : QStringLiteral("No reply")};
}

} // namespace orvane
