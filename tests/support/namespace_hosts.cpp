#include "tests/support/namespace_hosts.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <thread>

namespace orvane::test {

int run_program(const QString& program, const QStringList& args, QString* output, int limit_ms)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(limit_ms)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool enter_network_namespace(const std::string& name, std::string& why)
{
    const std::string path = "/run/netns/" + name;
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool entered = ::setns(handle, CLONE_NEWNET) == 0;
    if (!entered)
        why = "cannot enter " + name + ": " + std::strerror(errno);
    ::close(handle);
    return entered;
}

bool run_in_namespace(const std::string& name, const std::function<void()>& work, std::string& why)
{
    bool entered = false;
    std::thread thread([&] {
        entered = enter_network_namespace(name, why);
        if (entered)
            work();
    });
    thread.join();
    return entered;
}

NamespaceHosts::NamespaceHosts() : prefix_(QStringLiteral("orvane-%1-").arg(QCoreApplication::applicationPid()))
{
    if (::geteuid() != 0) {
        unavailable_ = QStringLiteral("network namespaces need root");
        return;
    }
    QString output;
    const QString probe = prefix_ + QStringLiteral("probe");
    if (run_program(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), probe}, &output) != 0) {
        unavailable_ = QStringLiteral("ip netns add failed: ") + output.trimmed();
        return;
    }
    run_program(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), probe});
}

NamespaceHosts::~NamespaceHosts()
{
    // Deleting a namespace takes its interfaces with it, and so each veth pair.
    for (const QString& host : hosts_)
        run_program(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), ns(host)});
}

QString NamespaceHosts::ns(const QString& host) const
{
    return prefix_ + host;
}

bool NamespaceHosts::add_host(const QString& host)
{
    QString output;
    if (run_program(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), ns(host)}, &output) != 0) {
        ADD_FAILURE() << "ip netns add " << ns(host).toStdString() << ": " << output.toStdString();
        return false;
    }
    hosts_ << host;
    return ip(host, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
}

bool NamespaceHosts::ip(const QString& host, const QStringList& args)
{
    QString output;
    if (run_program(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), ns(host)} + args, &output) != 0) {
        ADD_FAILURE() << "ip -n " << ns(host).toStdString() << ' ' << args.join(' ').toStdString() << ": "
                      << output.toStdString();
        return false;
    }
    return true;
}

bool NamespaceHosts::link(const QString& a, const QString& a_if, const QString& a_address, const QString& b,
                   const QString& b_if, const QString& b_address)
{
    bool ok = ip(a, {QStringLiteral("link"), QStringLiteral("add"), a_if, QStringLiteral("type"), QStringLiteral("veth"),
                     QStringLiteral("peer"), QStringLiteral("name"), b_if, QStringLiteral("netns"), ns(b)});
    for (const auto& [host, name, address] : {std::tuple(a, a_if, a_address), std::tuple(b, b_if, b_address)}) {
        if (!address.isEmpty())
            ok = ok && ip(host, {QStringLiteral("addr"), QStringLiteral("add"), address, QStringLiteral("dev"), name});
        ok = ok && ip(host, {QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")});
    }
    return ok;
}

bool NamespaceHosts::add_bridge(const QString& host, const QString& bridge)
{
    return ip(host, {QStringLiteral("link"), QStringLiteral("add"), bridge, QStringLiteral("type"), QStringLiteral("bridge")}) &&
           ip(host, {QStringLiteral("link"), QStringLiteral("set"), bridge, QStringLiteral("up")});
}

bool NamespaceHosts::plug(const QString& host, const QString& host_if, const QString& address,
                          const QString& bridge_host, const QString& bridge, const QString& port)
{
    return link(host, host_if, address, bridge_host, port, QString()) &&
           ip(bridge_host, {QStringLiteral("link"), QStringLiteral("set"), port, QStringLiteral("master"), bridge});
}

int NamespaceHosts::exec(const QString& host, const QStringList& program, QString* output)
{
    return run_program(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns(host)} + program,
               output);
}

void NamespaceHosts::run_inside(const QString& host, const std::function<void()>& work)
{
    std::string why;
    if (!run_in_namespace(ns(host).toStdString(), work, why))
        ADD_FAILURE() << why;
}

} // namespace orvane::test
