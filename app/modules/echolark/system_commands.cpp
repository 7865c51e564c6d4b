#include "app/modules/echolark/system_commands.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <stdexcept>
#include <string>

namespace orvane {

namespace {

const QString WINDOWS = QStringLiteral("windows");

std::string command_line(const SystemCommand& command)
{
    return (QStringList{command.program} + command.arguments).join(QLatin1Char(' ')).toStdString();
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

QString run_arp_command(const QString& os_type, int timeout_ms)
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
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        throw std::runtime_error(command_line(command) + " did not finish within " +
                                 QString::number(timeout_ms / 1000.0).toStdString() + " s and was stopped");
    }
    if (process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error(command_line(command) + " crashed");
    if (process.exitCode() != 0)
        throw std::runtime_error(command_line(command) + " returned non-zero exit status " +
                                 std::to_string(process.exitCode()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace orvane
