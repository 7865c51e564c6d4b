#include "app/modules/bulwarx/audit_worker.h"
#include "app/modules/bulwarx/http_audit.h"
#include "app/modules/bulwarx/ssh_audit.h"
#include "app/modules/bulwarx/tls_audit.h"

#include "tests/support/drip_peer.h"
#include "tests/support/http_test_server.h"
#include "tests/support/security_servers.h"
#include "tests/support/tls_test_certs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace orvane {
namespace {

using clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using test::OpensslServer;

const QString LOCALHOST = QStringLiteral("127.0.0.1");

std::set<std::string> ids(const std::vector<Finding>& findings)
{
    std::set<std::string> result;
    for (const Finding& finding : findings)
        result.insert(finding.id.toStdString());
    return result;
}

bool has(const std::set<std::string>& found, const char* id)
{
    return found.count(id) > 0;
}

TlsAuditResult audit(int port, const QStringList& names = {})
{
    static std::atomic<bool> running{true};
    return audit_tls(LOCALHOST, port, names, running, clock::now() + 5s);
}

TEST(BulwarxTlsProbe, OldServerAtSecurityLevelZero)
{
    const auto files = test::CertificateFiles::self_signed_rsa(1024, QStringLiteral("sha1"), QStringLiteral("old.test"));
    const OpensslServer server(files.cert(), files.key(),
                               {QStringLiteral("-cipher"), QStringLiteral("ALL:eNULL:aNULL:@SECLEVEL=0"),
                                QStringLiteral("-min_protocol"), QStringLiteral("TLSv1"), QStringLiteral("-no_tls1_3")});
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    const auto started = clock::now();
    const TlsAuditResult result = audit(server.port());
    EXPECT_LT(clock::now() - started, 5s);
    EXPECT_TRUE(result.speaks_tls);
    EXPECT_TRUE(result.completed) << result.error.toStdString();
    const auto found = ids(result.findings);
    for (const char* id : {"tls-tls10", "tls-tls11", "tls-no-tls13", "tls-null-cipher", "tls-anon-cipher", "tls-weak-key",
                           "tls-sha1-signature", "tls-self-signed", "tls-name-mismatch"})
        EXPECT_TRUE(has(found, id)) << id;
    EXPECT_FALSE(has(found, "tls-ssl3")); // OpenSSL 3 has no SSL 3.0 to serve
    const auto null = std::find_if(result.findings.begin(), result.findings.end(),
                                   [](const Finding& f) { return f.id == QLatin1String("tls-null-cipher"); });
    EXPECT_EQ(null->severity, Severity::high);
    EXPECT_TRUE(null->evidence.contains(QLatin1String("NULL"))) << null->evidence.toStdString();
}

TEST(BulwarxTlsProbe, ModernServerWithATrustedCertificateHasNothingToSay)
{
    const test::TrustedCaScope trust(test::test_pki().ca_file);
    const auto files = test::CertificateFiles::from(test::test_pki().server);
    const OpensslServer server(files.cert(), files.key());
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    const TlsAuditResult result = audit(server.port());
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(result.findings.empty()) << *ids(result.findings).begin();
}

TEST(BulwarxTlsProbe, ExpiredAndOtherNamesCertificates)
{
    const test::TrustedCaScope trust(test::test_pki().ca_file);
    const auto expired = test::CertificateFiles::from(test::test_pki().expired);
    const OpensslServer old(expired.cert(), expired.key());
    ASSERT_GT(old.port(), 0) << old.error().toStdString();
    const auto found = ids(audit(old.port()).findings);
    EXPECT_TRUE(has(found, "tls-expired"));
    EXPECT_FALSE(has(found, "tls-untrusted")); // expiry is its own finding

    const auto other = test::CertificateFiles::from(test::test_pki().other_name);
    const OpensslServer named(other.cert(), other.key());
    ASSERT_GT(named.port(), 0);
    EXPECT_TRUE(has(ids(audit(named.port()).findings), "tls-name-mismatch"));
    // The device's own name in the inventory matches the certificate.
    EXPECT_FALSE(has(ids(audit(named.port(), {QStringLiteral("other-name.test")}).findings), "tls-name-mismatch"));
}

TEST(BulwarxTlsProbe, OldVersionsAndSuitesThatNoLibraryServesAnyMore)
{
    // SSL 3.0 with RC4 and 3DES, as an old appliance answers.
    test::ScriptedTlsPeer peer([](const test::OfferedHello& offered) -> test::HelloChoice {
        const auto offers = [&](std::uint16_t suite) {
            return std::find(offered.suites.begin(), offered.suites.end(), suite) != offered.suites.end();
        };
        if (offered.version >= 0x0304)
            return {0x0303, 0x0005}; // a TLS 1.2 answer to a TLS 1.3 hello
        for (std::uint16_t suite : {0x0005, 0x000A, 0x002F}) {
            if (offers(suite))
                return {std::min<std::uint16_t>(offered.version, 0x0303), suite};
        }
        return {};
    });
    const TlsAuditResult result = audit(peer.port());
    EXPECT_TRUE(result.speaks_tls);
    EXPECT_FALSE(result.completed); // no certificate from a hello-only peer
    const auto found = ids(result.findings);
    for (const char* id : {"tls-ssl3", "tls-tls10", "tls-tls11", "tls-no-tls13", "tls-rc4-cipher", "tls-des-cipher"})
        EXPECT_TRUE(has(found, id)) << id;
    EXPECT_FALSE(has(found, "tls-null-cipher"));
    EXPECT_LE(peer.connections(), 30);
}

TEST(BulwarxTlsProbe, GarbageAndSilenceMakeNoFindingWithinTheLimit)
{
    test::LoopbackServer http([](const test::TestHttpRequest& request) { return test::http_response(request, 200, "OK"); });
    const test::DripPeer drip(test::tls_record_head(), '\0', 400ms);
    test::ScriptedTlsPeer closer([](const test::OfferedHello&) { return test::HelloChoice{}; });
    for (int port : {http.port(), drip.port(), closer.port()}) {
        const auto started = clock::now();
        const TlsAuditResult result = audit(port);
        EXPECT_LT(clock::now() - started, 5500ms) << port;
        EXPECT_FALSE(result.speaks_tls) << port;
        EXPECT_TRUE(result.findings.empty()) << port;
    }
}

TEST(BulwarxTlsProbe, StopsWithinASecond)
{
    const test::DripPeer drip(test::tls_record_head(), '\0', 300ms);
    std::atomic<bool> running{true};
    clock::time_point returned;
    std::thread probe([&] {
        audit_tls(LOCALHOST, drip.port(), {}, running, clock::now() + 5s);
        returned = clock::now();
    });
    std::this_thread::sleep_for(300ms);
    const auto stopped = clock::now();
    running.store(false);
    probe.join();
    EXPECT_LT(returned - stopped, 1s);
}

const QStringList WEAK_SSHD{
    QStringLiteral("KexAlgorithms diffie-hellman-group1-sha1,diffie-hellman-group14-sha1,curve25519-sha256"),
    QStringLiteral("HostKeyAlgorithms ssh-rsa,ssh-ed25519"),
    QStringLiteral("Ciphers aes128-cbc,3des-cbc,aes128-ctr"),
    QStringLiteral("MACs hmac-sha1,hmac-md5,hmac-sha2-256-etm@openssh.com"),
};
const QStringList HARDENED_SSHD{
    QStringLiteral("KexAlgorithms sntrup761x25519-sha512@openssh.com,curve25519-sha256"),
    QStringLiteral("HostKeyAlgorithms ssh-ed25519,rsa-sha2-512"),
    QStringLiteral("Ciphers aes256-gcm@openssh.com,aes128-ctr"),
    QStringLiteral("MACs hmac-sha2-512-etm@openssh.com"),
};

TEST(SshProbeTest, WeakAndHardenedSshd)
{
    if (!test::SshdServer::available())
        GTEST_SKIP() << "sshd is not installed (Debian's openssh-server)";
    std::atomic<bool> running{true};
    test::SshdServer weak(WEAK_SSHD);
    ASSERT_GT(weak.port(), 0) << weak.error().toStdString();
    SshAuditResult result = audit_ssh(LOCALHOST, weak.port(), running, clock::now() + 5s, 200ms);
    EXPECT_TRUE(result.speaks_ssh);
    EXPECT_TRUE(result.completed) << result.error.toStdString();
    ASSERT_TRUE(result.banner);
    EXPECT_TRUE(result.banner->software.startsWith(QLatin1String("OpenSSH")));
    EXPECT_EQ(ids(result.findings),
              (std::set<std::string>{"ssh-weak-cipher", "ssh-weak-hostkey", "ssh-weak-kex", "ssh-weak-mac"}));

    test::SshdServer hardened(HARDENED_SSHD);
    ASSERT_GT(hardened.port(), 0) << hardened.error().toStdString();
    result = audit_ssh(LOCALHOST, hardened.port(), running, clock::now() + 5s, 200ms);
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(result.findings.empty()) << *ids(result.findings).begin();
    EXPECT_EQ(result.connections, 1);
}

TEST(SshProbeTest, GroupExchangeIsAskedOnASpacedSecondConnection)
{
    test::ScriptedSshPeer peer({"diffie-hellman-group-exchange-sha256", "curve25519-sha256"}, 1024);
    std::atomic<bool> running{true};
    const SshAuditResult result = audit_ssh(LOCALHOST, peer.port(), running, clock::now() + 5s, 300ms);
    EXPECT_EQ(result.gex_bits, 1024);
    EXPECT_TRUE(has(ids(result.findings), "ssh-small-modulus"));
    EXPECT_EQ(peer.connections(), 2);
    EXPECT_GE(peer.shortest_gap_ms(), 280);
}

TEST(SshProbeTest, NotSshDrippingOrStoppedMakesNoFinding)
{
    test::LoopbackServer http([](const test::TestHttpRequest& request) { return test::http_response(request, 200, "OK"); });
    const test::DripPeer drip("SSH-2.0-", 'x', 200ms);
    std::atomic<bool> running{true};
    for (int port : {http.port(), drip.port()}) {
        const auto started = clock::now();
        const SshAuditResult result = audit_ssh(LOCALHOST, port, running, clock::now() + 5s, 100ms);
        EXPECT_LT(clock::now() - started, 5500ms);
        EXPECT_FALSE(result.speaks_ssh) << port;
        EXPECT_TRUE(result.findings.empty()) << port;
        EXPECT_LE(result.connections, SSH_MAX_CONNECTIONS);
    }
}

TEST(HttpProbeTest, HeadersAndCookiesOfALoopbackServer)
{
    test::LoopbackServer bare([](const test::TestHttpRequest& request) {
        return test::http_response(request, 200, "OK", {{"Set-Cookie", "session=1"}}, "<html></html>");
    });
    test::LoopbackServer hardened([](const test::TestHttpRequest& request) {
        return test::http_response(request, 200, "OK",
                                   {{"Content-Security-Policy", "default-src 'self'; frame-ancestors 'self'"},
                                    {"X-Content-Type-Options", "nosniff"},
                                    {"Referrer-Policy", "no-referrer"},
                                    {"Set-Cookie", "session=1; HttpOnly; SameSite=Lax"}},
                                   "<html></html>");
    });
    test::LoopbackServer redirect([](const test::TestHttpRequest& request) {
        return test::http_response(request, 301, "Moved", {{"Location", "http://192.0.2.1/"}});
    });
    std::atomic<bool> running{true};
    const auto check = [&](int port) { return audit_http(LOCALHOST, port, false, running, clock::now() + 5s); };
    const HttpAuditResult plain = check(bare.port());
    EXPECT_TRUE(plain.completed);
    EXPECT_EQ(ids(plain.findings), (std::set<std::string>{"cookie-no-httponly", "cookie-no-samesite", "http-no-csp",
                                                          "http-no-frame-protection", "http-no-nosniff",
                                                          "http-no-referrer-policy"}));
    EXPECT_TRUE(check(hardened.port()).findings.empty());
    // The redirect is graded where it stands; its target, elsewhere, is never visited.
    const HttpAuditResult moved = check(redirect.port());
    EXPECT_EQ(moved.status, 301);
    EXPECT_TRUE(moved.findings.empty());
    EXPECT_EQ(redirect.request_count("GET"), 1);
}

TEST(AuditWorkerTest, ChecksEveryServiceAndStopsWithinASecond)
{
    const test::TrustedCaScope trust(test::test_pki().ca_file);
    const auto files = test::CertificateFiles::from(test::test_pki().self_signed);
    const OpensslServer tls(files.cert(), files.key());
    ASSERT_GT(tls.port(), 0) << tls.error().toStdString();
    // Refuses every hello below TLS 1.3, the one the service is first asked with.
    const OpensslServer tls13_only(files.cert(), files.key(), {QStringLiteral("-min_protocol"), QStringLiteral("TLSv1.3")});
    ASSERT_GT(tls13_only.port(), 0) << tls13_only.error().toStdString();
    test::LoopbackServer http([](const test::TestHttpRequest& request) { return test::http_response(request, 200, "OK"); });
    {
        AuditWorker worker({AuditTarget{LOCALHOST, 7, {}, {tls.port(), tls13_only.port(), http.port()}, false}}, ProbeSet{});
        QSignalSpy results(&worker, &AuditWorker::service_checked);
        QSignalSpy finished(&worker, &AuditWorker::audit_finished);
        worker.start();
        ASSERT_TRUE(finished.wait(20000));
        std::set<std::pair<int, FindingSource>> checked;
        std::set<int> self_signed;
        for (const QList<QVariant>& arguments : results) {
            const auto result = arguments.at(0).value<ServiceResult>();
            EXPECT_EQ(result.device_id, 7);
            checked.insert({result.port, result.source});
            for (const Finding& finding : result.findings) {
                EXPECT_EQ(finding.device_id, 7);
                if (finding.id == QLatin1String("tls-self-signed"))
                    self_signed.insert(result.port);
            }
        }
        // The TLS ports speak https too; the plain one only http.
        EXPECT_EQ(checked, (std::set<std::pair<int, FindingSource>>{{tls.port(), FindingSource::tls},
                                                                    {tls.port(), FindingSource::http},
                                                                    {tls13_only.port(), FindingSource::tls},
                                                                    {tls13_only.port(), FindingSource::http},
                                                                    {http.port(), FindingSource::http}}));
        EXPECT_EQ(self_signed, (std::set<int>{tls.port(), tls13_only.port()}));
    }
    const test::DripPeer drip(test::tls_record_head(), '\0', 300ms);
    AuditWorker worker({AuditTarget{LOCALHOST, {}, {}, {443}, false}, AuditTarget{LOCALHOST, {}, {}, {drip.port()}, false}},
                       ProbeSet{});
    QSignalSpy finished(&worker, &AuditWorker::audit_finished);
    worker.start();
    QThread::msleep(500);
    const auto stopped = clock::now();
    worker.stop();
    ASSERT_TRUE(worker.wait(2000));
    EXPECT_LT(clock::now() - stopped, 1s);
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
} // namespace orvane
