#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// A small network of namespaces that a test builds and that goes with it: each host is a network namespace
// named with this process's id, linked by veth pairs made directly inside the namespaces (nothing appears in the
// machine's own). Needs root; available() says why not otherwise.
class NamespaceHosts final {
public:
    NamespaceHosts();
    ~NamespaceHosts();
    NamespaceHosts(const NamespaceHosts&) = delete;
    NamespaceHosts& operator=(const NamespaceHosts&) = delete;

    // Empty when namespaces can be made here, else why not (for the skip message).
    const QString& unavailable_reason() const { return unavailable_; }

    // The namespace's full name for a short one ("me" -> "orvane-<pid>-me").
    QString ns(const QString& host) const;
    // Adds a namespace with its loopback up.
    bool add_host(const QString& host);
    // A veth pair between two hosts, each end with an address ("10.0.0.1/24") or none (a bridge port).
    bool link(const QString& a, const QString& a_if, const QString& a_address, const QString& b, const QString& b_if,
              const QString& b_address);
    // A bridge inside a host, up: an unmanaged switch, or a router's leg shared by several hosts.
    bool add_bridge(const QString& host, const QString& bridge);
    // Plugs a host into a bridge of another: a veth pair whose far end is a port of the bridge.
    bool plug(const QString& host, const QString& host_if, const QString& address, const QString& bridge_host,
              const QString& bridge, const QString& port);
    // Runs `ip ARGS` inside a host; false (with the error logged on the test) on failure.
    bool ip(const QString& host, const QStringList& args);
    // Runs a program inside a host through `ip netns exec`; its exit code, or -1 when it did not end within 10 s.
    int exec(const QString& host, const QStringList& program, QString* output = nullptr);
    // Runs `work` on a thread of its own inside the host's namespace and waits for it.
    void run_inside(const QString& host, const std::function<void()>& work);

private:
    QString prefix_;
    QStringList hosts_;
    QString unavailable_;
};

// Runs a program; its exit code, or -1 when it did not start, crashed or did not end within the limit.
int run_program(const QString& program, const QStringList& args, QString* output = nullptr, int limit_ms = 10'000);

// Moves the calling thread into a named network namespace; a process that calls it before it starts any thread
// moves whole. False, with the reason, when it cannot.
bool enter_network_namespace(const std::string& name, std::string& why);

// Runs `work` on a thread of its own inside a named namespace and waits for it; false, with the reason, when the
// thread could not enter it (then `work` did not run).
bool run_in_namespace(const std::string& name, const std::function<void()>& work, std::string& why);

} // namespace orvane::test
