#include "app/modules/echolark/single_ping.h"

#include "app/core/text.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

namespace orvane {

namespace {

constexpr int POLL_MS = 50;

void kill_and_reap(QProcess& process)
{
    process.kill();
    process.waitForFinished(-1);
}

} // namespace

PingResult ping_once(const QString& ip, const std::atomic<bool>& running, const QString& os_type, int deadline_ms)
{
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
