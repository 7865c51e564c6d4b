#pragma once

#include "tests/support/loopback_socket.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

class TestCertificate;

// `openssl s_server` on 127.0.0.1 at a port it picks, serving its status page (-www), killed when destroyed.
class OpensslServer final {
public:
    // The certificate and key files, then the server's own options (e.g. -cipher, -min_protocol).
    OpensslServer(const QString& cert_file, const QString& key_file, const QStringList& options = {});
    ~OpensslServer();
    OpensslServer(const OpensslServer&) = delete;
    OpensslServer& operator=(const OpensslServer&) = delete;

    // 0 when it did not start (error() says why).
    int port() const { return port_; }
    QString error() const { return error_; }

private:
    QProcess process_;
    int port_ = 0;
    QString error_;
};

// Key and certificate files made at test time in a folder of their own.
class CertificateFiles final {
public:
    // An RSA key of the given bits with a self-signed certificate signed with `digest` (e.g. "sha1"), for `name`.
    static CertificateFiles self_signed_rsa(int bits, const QString& digest, const QString& name);
    // A test certificate (tls_test_certs) and its key.
    static CertificateFiles from(const TestCertificate& certificate);

    QString cert() const { return dir_->filePath(QStringLiteral("cert.pem")); }
    QString key() const { return dir_->filePath(QStringLiteral("key.pem")); }

private:
    std::shared_ptr<QTemporaryDir> dir_ = std::make_shared<QTemporaryDir>();
};

// OpenSSH's sshd on 127.0.0.1 (a free port), with its own host keys and configuration in a folder of its own, in
// the foreground, killed when destroyed.
class SshdServer final {
public:
    // Lines added to the configuration (KexAlgorithms, Ciphers, ...).
    explicit SshdServer(const QStringList& config_lines);
    ~SshdServer();
    SshdServer(const SshdServer&) = delete;
    SshdServer& operator=(const SshdServer&) = delete;

    static bool available();
    int port() const { return port_; }
    QString error() const { return error_; }
    // What sshd logged so far.
    QString log();

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString error_;
    QString log_;
};

// What a scripted TLS peer saw of one ClientHello, and answers with: the ServerHello's version and suite, or
// nothing (0) to close the connection.
struct OfferedHello {
    std::uint16_t version = 0;            // the highest the client offered (supported_versions included)
    std::vector<std::uint16_t> suites;
};
struct HelloChoice {
    std::uint16_t version = 0;
    std::uint16_t cipher = 0;
};

// A TLS server on 127.0.0.1 that reads each ClientHello and answers with a ServerHello of its choosing (then
// closes): old versions and suites that no current library still serves.
class ScriptedTlsPeer final {
public:
    explicit ScriptedTlsPeer(std::function<HelloChoice(const OfferedHello&)> choose);
    ~ScriptedTlsPeer();
    ScriptedTlsPeer(const ScriptedTlsPeer&) = delete;
    ScriptedTlsPeer& operator=(const ScriptedTlsPeer&) = delete;

    int port() const { return listener_.port(); }
    int connections() const { return connections_.load(); }

private:
    void serve();

    std::function<HelloChoice(const OfferedHello&)> choose_;
    LoopbackListener listener_;
    WakePipe wake_;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// An SSH server on 127.0.0.1 that sends its banner and a KEXINIT, and answers a group exchange request with a
// group of `group_bits` bits; it counts connections and the time between them.
class ScriptedSshPeer final {
public:
    ScriptedSshPeer(std::vector<std::string> kex, int group_bits);
    ~ScriptedSshPeer();
    ScriptedSshPeer(const ScriptedSshPeer&) = delete;
    ScriptedSshPeer& operator=(const ScriptedSshPeer&) = delete;

    int port() const { return listener_.port(); }
    int connections() const { return connections_.load(); }
    // The shortest time between two connections, in ms (-1 with fewer than two).
    int shortest_gap_ms() const { return shortest_gap_ms_.load(); }

private:
    void serve();

    std::vector<std::string> kex_;
    int group_bits_;
    LoopbackListener listener_;
    WakePipe wake_;
    std::atomic<int> connections_{0};
    std::atomic<int> shortest_gap_ms_{-1};
    std::thread thread_;
};

} // namespace orvane::test
