#include "app/modules/echolark/system_commands.h"

#include "app/core/text.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane {

namespace {

const QString WINDOWS = QStringLiteral("windows");

std::string command_line(const SystemCommand& command)
{
    return (QStringList{command.program} + command.arguments).join(QLatin1Char(' ')).toStdString();
}

int remaining_ms(const QDeadlineTimer& deadline)
{
    // At least 1: a wait of -1 would wait for ever.
    return static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
}

} // namespace

QString current_os_type()
{
#ifdef Q_OS_WIN
    return WINDOWS;
#else
    return QSysInfo::kernelType().toLower();
#endif
}

SystemCommand ping_command(const QString& os_type, const QString& ip)
{
    if (os_type == WINDOWS)
        return {QStringLiteral("ping"),
                {QStringLiteral("-n"), QStringLiteral("1"), QStringLiteral("-w"), QStringLiteral("1000"), ip}};
    return {QStringLiteral("ping"),
            {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("1"), ip}};
}

bool is_live_ping_reply(bool normal_exit, int exit_code, const QString& output)
{
    const QString lower = output.toLower();
    return normal_exit && exit_code == 0 && !lower.contains(QLatin1String("unreachable"))
        && lower.contains(QLatin1String("ttl="));
}

std::optional<double> reported_round_trip_ms(const QString& output)
{
    // "time<1ms" counts as its bound. The summary's "time 0ms" (the whole run) has no = or <.
    static const QRegularExpression time_pattern(QStringLiteral("\\btime\\s*[=<]\\s*([0-9]+(?:\\.[0-9]+)?)\\s*ms"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = time_pattern.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return round_ms(value);
}

double ping_response_time(const QString& output, double wall_ms)
{
    return reported_round_trip_ms(output).value_or(round_ms(wall_ms));
}

SystemCommand arp_command(const QString& os_type)
{
    if (os_type == WINDOWS)
        return {QStringLiteral("arp"), {QStringLiteral("-a")}};
    return {QStringLiteral("arp"), {QStringLiteral("-an")}};
}

std::vector<std::pair<QString, QString>> parse_arp_output(const QString& output)
{
    static const QRegularExpression pair_pattern(
        QStringLiteral("([0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3})[^\\n]*?"
                       "([0-9A-Fa-f]{2}[:-][0-9A-Fa-f]{2}[:-][0-9A-Fa-f]{2}[:-][0-9A-Fa-f]{2}[:-][0-9A-Fa-f]{2}"
                       "[:-][0-9A-Fa-f]{2})"));
    std::vector<std::pair<QString, QString>> pairs;
    QRegularExpressionMatchIterator it = pair_pattern.globalMatch(output);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        pairs.emplace_back(match.captured(1), match.captured(2));
    }
    return pairs;
}

std::vector<QString> parse_unresolved_arp_entries(const QString& output)
{
    // A listing's lines are short; a longer one is garbage and is not searched.
    constexpr qsizetype longest_line = 1024;
    static const QRegularExpression address(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}"));
    std::vector<QString> addresses;
    for (const QStringView line : QStringView(output).split(QLatin1Char('\n'))) {
        if (line.size() > longest_line || !line.contains(QLatin1String("incomplete"), Qt::CaseInsensitive))
            continue;
        if (const QRegularExpressionMatch match = address.match(line.toString()); match.hasMatch())
            addresses.push_back(match.captured(0));
    }
    return addresses;
}

void BoundedOutput::read_from(QProcess& process)
{
    // Each read takes at most what one pass over the pipe brought in, so memory stays near the limit.
    const QByteArray chunk = process.readAllStandardOutput();
    const qsizetype room = std::max<qsizetype>(0, limit_ - kept_.size());
    const qsizetype taken = std::min(room, chunk.size());
    kept_.append(chunk.constData(), taken);
    dropped_ += chunk.size() - taken;
}

QByteArray BoundedOutput::take()
{
    if (dropped_ > 0)
        kept_.truncate(kept_.lastIndexOf('\n') + 1);
    return std::exchange(kept_, QByteArray());
}

CommandOutput run_arp_command(const QString& os_type, int timeout_ms, qsizetype limit)
{
    const SystemCommand command = arp_command(os_type);
    const QString program = QStandardPaths::findExecutable(command.program);
    if (program.isEmpty())
        throw std::runtime_error("command not found on PATH: " + command.program.toStdString());

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, command.arguments);
    if (!process.waitForStarted())
        throw std::runtime_error(command_line(command) + ": " + process.errorString().toStdString());

    BoundedOutput output(limit);
    const QDeadlineTimer deadline(timeout_ms);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished();
            throw std::runtime_error(command_line(command) + " did not finish within " +
                                     QString::number(timeout_ms / 1000.0).toStdString() + " s and was stopped");
        }
        // Returns at new output, at the child's end or at the deadline; at once when the child closed its output,
        // and then only its end is left to wait for.
        if (!process.waitForReadyRead(remaining_ms(deadline)) && process.state() != QProcess::NotRunning)
            process.waitForFinished(remaining_ms(deadline));
        output.read_from(process);
    }
    output.read_from(process);

    if (process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error(command_line(command) + " crashed");
    if (process.exitCode() != 0)
        throw std::runtime_error(command_line(command) + " returned non-zero exit status " +
                                 std::to_string(process.exitCode()));
    return {QString::fromUtf8(output.take()), output.dropped_bytes()};
}

} // namespace orvane
