#include "tests/support/security_servers.h"

#include "app/modules/bulwarx/ssh_kex.h"
#include "tests/support/server_hello.h"
#include "tests/support/tls_test_certs.h"

#include <QFile>
#include <QRegularExpression>

#include <openssl/pem.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace orvane::test {

namespace {

using clock = std::chrono::steady_clock;

constexpr int START_LIMIT_MS = 10000;
constexpr int PEER_WAIT_MS = 3000;

// Reads what arrives within the wait (less when woken); false when the peer closed or nothing came.
bool read_some(int fd, const WakePipe& wake, std::string& buffer, int wait_ms = PEER_WAIT_MS)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake.read_fd(), POLLIN, 0}};
    if (::poll(fds, 2, wait_ms) <= 0 || (fds[1].revents & POLLIN))
        return false;
    char chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
    if (got <= 0)
        return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::uint16_t get16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes.at(at)) << 8)
                                      | static_cast<unsigned char>(bytes.at(at + 1)));
}

// The offer of a ClientHello in one record; nothing for anything else.
std::optional<OfferedHello> parse_client_hello(const std::string& record)
{
    try {
        if (record.size() < 9 || record[0] != 0x16 || record[5] != 0x01)
            return std::nullopt;
        OfferedHello offered;
        std::size_t at = 9;
        offered.version = get16(record, at);
        at += 2 + 32;
        at += 1 + static_cast<unsigned char>(record.at(at));
        const std::size_t suites = get16(record, at);
        for (std::size_t i = 0; i < suites; i += 2)
            offered.suites.push_back(get16(record, at + 2 + i));
        at += 2 + suites;
        at += 1 + static_cast<unsigned char>(record.at(at));
        if (at + 2 > record.size())
            return offered;
        const std::size_t end = at + 2 + get16(record, at);
        at += 2;
        while (at + 4 <= end) {
            const std::uint16_t type = get16(record, at);
            const std::size_t size = get16(record, at + 2);
            if (type == 0x002B) {
                for (std::size_t i = 1; i < size; i += 2)
                    offered.version = std::max(offered.version, get16(record, at + 4 + i));
            }
            at += 4 + size;
        }
        return offered;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

bool write_key(EVP_PKEY* key, const QString& path)
{
    FILE* file = std::fopen(path.toStdString().c_str(), "w");
    if (!file)
        return false;
    const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    return ok;
}

int free_port()
{
    const LoopbackListener listener;
    return listener.port();
}

} // namespace

OpensslServer::OpensslServer(const QString& cert_file, const QString& key_file, const QStringList& options)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("openssl"), QStringList{QStringLiteral("s_server"), QStringLiteral("-accept"),
                                                          QStringLiteral("127.0.0.1:0"), QStringLiteral("-cert"),
                                                          cert_file, QStringLiteral("-key"), key_file,
                                                          QStringLiteral("-www")}
                                                  + options);
    QString seen;
    const auto started = clock::now();
    static const QRegularExpression accept(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)"));
    while (clock::now() - started < std::chrono::milliseconds(START_LIMIT_MS)) {
        if (!process_.waitForReadyRead(200) && process_.state() != QProcess::Running)
            break;
        seen += QString::fromLocal8Bit(process_.readAll());
        if (const QRegularExpressionMatch match = accept.match(seen); match.hasMatch()) {
            port_ = match.captured(1).toInt();
            return;
        }
    }
    error_ = QStringLiteral("openssl s_server did not start: ") + seen + process_.errorString();
}

OpensslServer::~OpensslServer()
{
    process_.kill();
    process_.waitForFinished(5000);
}

CertificateFiles CertificateFiles::self_signed_rsa(int bits, const QString& digest, const QString& name)
{
    CertificateFiles files;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:%1").arg(bits), QStringLiteral("-") + digest, QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                   QStringLiteral("-keyout"), files.key(), QStringLiteral("-out"), files.cert()});
    openssl.waitForFinished(30000);
    return files;
}

CertificateFiles CertificateFiles::from(const TestCertificate& certificate)
{
    CertificateFiles files;
    QFile cert(files.cert());
    if (cert.open(QIODevice::WriteOnly))
        cert.write(QByteArray::fromStdString(certificate.cert_pem()));
    cert.close();
    write_key(certificate.key(), files.key());
    return files;
}

bool SshdServer::available()
{
    return QFile::exists(QStringLiteral("/usr/sbin/sshd")) && QFile::exists(QStringLiteral("/usr/bin/ssh-keygen"));
}

SshdServer::SshdServer(const QStringList& config_lines)
{
    if (!available()) {
        error_ = QStringLiteral("sshd is not installed (Debian's openssh-server)");
        return;
    }
    // Privilege separation needs its empty folder (made by the package's service, which the tests do not start).
    if (::geteuid() == 0)
        ::mkdir("/run/sshd", 0755);
    for (const char* type : {"ed25519", "rsa"}) {
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QString::fromLatin1(type),
                                                    QStringLiteral("-N"), QString(), QStringLiteral("-f"),
                                                    dir_.filePath(QStringLiteral("host_%1").arg(QString::fromLatin1(type)))});
        keygen.waitForFinished(30000);
    }
    port_ = free_port();
    QStringList config{QStringLiteral("ListenAddress 127.0.0.1:%1").arg(port_),
                       QStringLiteral("HostKey ") + dir_.filePath(QStringLiteral("host_ed25519")),
                       QStringLiteral("HostKey ") + dir_.filePath(QStringLiteral("host_rsa")),
                       QStringLiteral("PidFile none"), QStringLiteral("UsePAM no"),
                       QStringLiteral("PasswordAuthentication no"), QStringLiteral("KbdInteractiveAuthentication no")};
    config += config_lines;
    const QString config_path = dir_.filePath(QStringLiteral("sshd_config"));
    QFile file(config_path);
    if (file.open(QIODevice::WriteOnly))
        file.write((config.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config_path});
    const auto started = clock::now();
    while (clock::now() - started < std::chrono::milliseconds(START_LIMIT_MS)) {
        if (!process_.waitForReadyRead(200) && process_.state() != QProcess::Running)
            break;
        log_ += QString::fromLocal8Bit(process_.readAll());
        if (log_.contains(QLatin1String("Server listening")))
            return;
    }
    error_ = QStringLiteral("sshd did not start: ") + log_ + process_.errorString();
    port_ = 0;
}

SshdServer::~SshdServer()
{
    process_.kill();
    process_.waitForFinished(5000);
}

QString SshdServer::log()
{
    process_.waitForReadyRead(100);
    log_ += QString::fromLocal8Bit(process_.readAll());
    return log_;
}

ScriptedTlsPeer::ScriptedTlsPeer(std::function<HelloChoice(const OfferedHello&)> choose) : choose_(std::move(choose))
{
    thread_ = std::thread([this] { serve(); });
}

ScriptedTlsPeer::~ScriptedTlsPeer()
{
    wake_.wake();
    thread_.join();
}

void ScriptedTlsPeer::serve()
{
    for (;;) {
        const auto fd = listener_.accept_until_woken(wake_);
        if (!fd)
            return;
        if (*fd < 0)
            continue;
        ++connections_;
        std::string received;
        while (received.size() < 5 || received.size() < 5u + get16(received, 3)) {
            if (!read_some(*fd, wake_, received))
                break;
        }
        if (const std::optional<OfferedHello> offered = parse_client_hello(received)) {
            const HelloChoice choice = choose_(*offered);
            if (choice.version != 0) {
                const bool tls13 = choice.version == 0x0304;
                const std::string body = server_hello_body(tls13 ? 0x0303 : choice.version, choice.cipher,
                                                           tls13 ? supported_version_extension(0x0304) : std::string());
                send_all(*fd, tls_record(0x16, handshake_message(2, body), tls13 ? 0x0303 : choice.version));
            }
        }
        ::close(*fd);
    }
}

ScriptedSshPeer::ScriptedSshPeer(std::vector<std::string> kex, int group_bits)
    : kex_(std::move(kex)), group_bits_(group_bits)
{
    thread_ = std::thread([this] { serve(); });
}

ScriptedSshPeer::~ScriptedSshPeer()
{
    wake_.wake();
    thread_.join();
}

void ScriptedSshPeer::serve()
{
    std::optional<clock::time_point> last;
    for (;;) {
        const auto fd = listener_.accept_until_woken(wake_);
        if (!fd)
            return;
        if (*fd < 0)
            continue;
        const auto now = clock::now();
        if (last) {
            const int gap = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *last).count());
            if (shortest_gap_ms_.load() < 0 || gap < shortest_gap_ms_.load())
                shortest_gap_ms_.store(gap);
        }
        last = now;
        ++connections_;
        KexInit offer;
        offer.kex = kex_;
        offer.host_keys = {"ssh-ed25519"};
        offer.ciphers_c2s = offer.ciphers_s2c = {"aes128-ctr"};
        offer.macs_c2s = offer.macs_s2c = {"hmac-sha2-256-etm@openssh.com"};
        offer.compression_c2s = offer.compression_s2c = {"none"};
        send_all(*fd, "SSH-2.0-Scripted_1.0\r\n" + build_ssh_packet(build_kexinit(offer)));
        // Waits for the client's group request (message 34), answered with a group of the asked-for size.
        std::string received;
        while (read_some(*fd, wake_, received)) {
            if (received.find(std::string("\x22\x00\x00\x04\x00", 5)) != std::string::npos) {
                std::string prime(1, '\0');
                prime.push_back('\xFF');
                prime.append(static_cast<std::size_t>(group_bits_ / 8 - 1), '\xFF');
                std::string payload(1, '\x1f');
                for (const std::string* mpint : {&prime}) {
                    const auto size = static_cast<std::uint32_t>(mpint->size());
                    for (int shift = 24; shift >= 0; shift -= 8)
                        payload.push_back(static_cast<char>((size >> shift) & 0xFF));
                    payload += *mpint;
                }
                payload += std::string("\x00\x00\x00\x01\x02", 5);
                send_all(*fd, build_ssh_packet(payload));
                break;
            }
        }
        ::close(*fd);
    }
}

} // namespace orvane::test
