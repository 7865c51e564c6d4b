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

} // namespace orvane::test
