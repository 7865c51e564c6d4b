#include "tests/support/fake_commands.h"

#include "app/modules/echolark/device_lookup.h"
#include "app/modules/echolark/echo_sweep.h"
#include "app/modules/echolark/ieee_registry.h"
#include "app/modules/echolark/scanner.h"
#include "app/modules/echolark/vendor_lookup.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace orvane::test {

namespace {

void write_file(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// The sleep keeps no pipe open, so a killed script's answer never arrives late.
constexpr char PING_SCRIPT[] = R"(#!/bin/sh
for ip; do :; done
d='%1'
echo "start $ip $$" >> "$d/ping.log"
a="$d/answers/$ip"
[ -f "$a.meta" ] || a="$d/answers/default"
read delay code < "$a.meta"
[ "$delay" = 0 ] || sleep "$delay" </dev/null >/dev/null 2>&1
while IFS= read -r line; do printf '%s\n' "$line"; done < "$a.out"
echo "end $ip" >> "$d/ping.log"
exit "$code"
)";

} // namespace

FakeCommands::PingAnswer FakeCommands::reply(const QString& ip, double delay_s, bool ttl_upper)
{
    const QString ttl = ttl_upper ? QStringLiteral("TTL=64") : QStringLiteral("ttl=64");
    return {QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n"
                           "64 bytes from %1: icmp_seq=1 %2 time=0.051 ms\n\n"
                           "--- %1 ping statistics ---\n"
                           "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n")
                .arg(ip, ttl),
            0, delay_s};
}

FakeCommands::PingAnswer FakeCommands::silence()
{
    return {QStringLiteral("1 packets transmitted, 0 received, 100% packet loss, time 0ms\n"), 1, 0.0};
}

FakeCommands::FakeCommands()
{
    if (!dir_.isValid() || !QDir(dir_.path()).mkdir(QStringLiteral("answers")))
        throw std::runtime_error("cannot create the fake command folder");
    write_file(dir_.filePath(QStringLiteral("ping")), QString::fromLatin1(PING_SCRIPT).arg(dir_.path()).toUtf8(), true);
    set_ping({});
    set_arp(QString());
    saved_path_ = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + saved_path_);
    orvane::set_tcp_probe_ports(std::vector<int>{});
    // The fake ping answers only when the sweep starts it.
    orvane::set_echo_method(orvane::EchoMethod::command);
}

FakeCommands::~FakeCommands()
{
    qputenv("PATH", saved_path_);
    orvane::set_tcp_probe_ports(std::nullopt);
    orvane::set_echo_method(orvane::EchoMethod::automatic);
}

void FakeCommands::set_tcp_probe_ports(std::vector<int> ports)
{
    orvane::set_tcp_probe_ports(std::move(ports));
}

void FakeCommands::write_answer(const QString& name, const PingAnswer& answer)
{
    const QString base = dir_.filePath(QStringLiteral("answers/") + name);
    write_file(base + QStringLiteral(".meta"),
               QStringLiteral("%1 %2\n").arg(answer.delay_s).arg(answer.exit_code).toUtf8());
    write_file(base + QStringLiteral(".out"), answer.output.toUtf8());
}

void FakeCommands::set_ping(const QHash<QString, PingAnswer>& answers, const PingAnswer& otherwise)
{
    QDir answer_dir(dir_.filePath(QStringLiteral("answers")));
    for (const QString& stale : answer_dir.entryList(QDir::Files))
        answer_dir.remove(stale);
    write_answer(QStringLiteral("default"), otherwise);
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        write_answer(it.key(), it.value());
}

void FakeCommands::set_arp(const QString& output, int exit_code, double delay_s)
{
    write_file(dir_.filePath(QStringLiteral("arp.out")), output.toUtf8());
    set_script(QStringLiteral("arp"), QStringLiteral("[ '%1' = 0 ] || sleep %1 </dev/null >/dev/null 2>&1\n"
                                                     "cat '%2'\nexit %3\n")
                                          .arg(delay_s)
                                          .arg(dir_.filePath(QStringLiteral("arp.out")))
                                          .arg(exit_code));
}

void FakeCommands::set_script(const QString& name, const QString& body)
{
    write_file(dir_.filePath(name), (QStringLiteral("#!/bin/sh\n") + body).toUtf8(), true);
}

void FakeCommands::remove(const QString& name)
{
    QFile::remove(dir_.filePath(name));
}

std::vector<QString> FakeCommands::ping_log() const
{
    QFile file(dir_.filePath(QStringLiteral("ping.log")));
    std::vector<QString> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.push_back(QString::fromUtf8(line));
    }
    return lines;
}

FakeResolver::FakeResolver(QHash<QString, QString> names) : saved_ports_(host_query_ports())
{
    set_host_query_ports({0, 0});
    set_reverse_lookup([names = std::move(names)](const QString& ip) -> std::optional<QString> {
        const auto it = names.constFind(ip);
        if (it == names.constEnd())
            return std::nullopt;
        return *it;
    });
}

FakeResolver::FakeResolver(ReverseLookup lookup) : saved_ports_(host_query_ports())
{
    set_host_query_ports({0, 0});
    set_reverse_lookup(std::move(lookup));
}

FakeResolver::~FakeResolver()
{
    set_reverse_lookup({});
    set_host_query_ports(saved_ports_);
}

EcholarkDataDir::EcholarkDataDir() : saved_cwd_(QDir::currentPath())
{
    if (!dir_.isValid() || !QDir(dir_.path()).mkdir(QStringLiteral("data")) ||
        !QDir(dir_.path()).mkdir(QStringLiteral("ieee-data")) || !QDir::setCurrent(dir_.path()))
        throw std::runtime_error("cannot set up the working directory");
    set_ieee_registry_dir_override(registry_dir());
    reset_device_db();
    reset_vendor_db();
}

EcholarkDataDir::~EcholarkDataDir()
{
    QDir::setCurrent(saved_cwd_);
    set_ieee_registry_dir_override(std::nullopt);
    reset_device_db();
    reset_vendor_db();
}

void EcholarkDataDir::write(const QString& name, const QByteArray& bytes) const
{
    write_file(dir_.filePath(QStringLiteral("data/") + name), bytes);
}

void EcholarkDataDir::write_registry(const QString& name, const QByteArray& bytes) const
{
    write_file(QDir(registry_dir()).filePath(name), bytes);
}

QString EcholarkDataDir::registry_dir() const
{
    return dir_.filePath(QStringLiteral("ieee-data"));
}

} // namespace orvane::test
