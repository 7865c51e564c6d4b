#include "app/modules/pagethrum/checker.h"

#include "app/core/database.h"
#include "app/core/text.h"
#include "app/modules/holdmere/service.h"
#include "tests/support/http_test_server.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/tcp_listeners.h"
#include "tests/support/tls_test_certs.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace orvane {
namespace {

using test::http_response;
using test::LoopbackServer;
using test::ServerBehaviour;
using test::TestHttpRequest;
using test::test_pki;

const std::string HTML = "text/html; charset=utf-8";

std::string page(const std::string& title)
{
    return "<!doctype html><html><head><title>" + title + "</title></head><body>hi</body></html>";
}

bool is_number(const QString& text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

// Serves a few fixed pages by path.
std::string site(const TestHttpRequest& r)
{
    const std::string& path = r.target;
    if (path == "/")
        return http_response(r, 200, "OK", {{"Server", "TestServer/1.0"}, {"Content-Type", HTML}}, page("Home Lab"));
    if (path == "/head-not-allowed")
        return r.method == "HEAD" ? http_response(r, 405, "Method Not Allowed")
                                  : http_response(r, 200, "OK", {{"Content-Type", HTML}}, page("After HEAD"));
    if (path == "/missing")
        return http_response(r, 404, "Not Found", {{"Content-Type", HTML}}, page("Not here"));
    if (path == "/broken")
        return r.method == "HEAD" ? http_response(r, 200, "OK", {{"Content-Type", HTML}})
                                  : http_response(r, 500, "Internal Server Error", {{"Content-Type", HTML}}, page("x"));
    if (path == "/json")
        return http_response(r, 200, "OK", {{"content-type", "application/json"}}, "{\"a\": \"<title>no</title>\"}");
    if (path == "/far")
        return http_response(r, 200, "OK", {{"Content-Type", HTML}}, std::string(10240, ' ') + page("Too far"));
    if (path == "/none")
        return http_response(r, 200, "OK", {{"Content-Type", HTML}}, "<html><body>untitled</body></html>");
    if (path == "/blank")
        return http_response(r, 200, "OK", {{"Content-Type", HTML}}, page(" \n\t "));
    if (path == "/upper")
        return http_response(r, 200, "OK", {{"Content-Type", "TEXT/HTML"}},
                             "<HTML><TITLE data-x=\"1\">Shouting Page</TITLE></HTML>");
    if (path == "/multi")
        return http_response(r, 200, "OK", {{"Content-Type", HTML}}, page("\n  First line\n\tsecond   line\n"));
    if (path == "/long")
        return http_response(r, 200, "OK", {{"Content-Type", HTML}}, page(std::string(150, 'L')));
    if (path == "/gzip")
        return http_response(r, 200, "OK", {{"Content-Type", HTML}, {"Content-Encoding", "gzip"}},
                             test::gzip(page("Squeezed")));
    if (path == "/bomb")
        return http_response(r, 200, "OK", {{"Content-Type", HTML}, {"Content-Encoding", "gzip"}},
                             test::gzip(std::string(20 * 1024 * 1024, ' ') + page("Buried")));
    if (path == "/no-reason")
        return "HTTP/1.1 200 \r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (path == "/loop")
        return http_response(r, 302, "Found", {{"Location", "/loop"}});
    if (path == "/unfollowed")
        return http_response(r, 302, "Found");
    return http_response(r, 404, "Not Found");
}

class CheckerTest : public ::testing::Test {
protected:
    WebCheckRecord check(const QString& url, bool insecure = false)
    {
        PagethrumCheckerThread worker(url, insecure);
        return worker.check_url(url);
    }

    test::TrustedCaScope trust_{test_pki().ca_file};
    test::LogCapture log_;
};

TEST_F(CheckerTest, HttpPageOnline)
{
    LoopbackServer server(site);
    const QString url = server.url("/");
    const WebCheckRecord record = check(url);
    EXPECT_EQ(record.url, url);
    EXPECT_EQ(record.status, QStringLiteral("Online"));
    EXPECT_EQ(record.http_code, QStringLiteral("200"));
    EXPECT_EQ(record.reason, QStringLiteral("OK"));
    EXPECT_EQ(record.title, QStringLiteral("Home Lab"));
    EXPECT_EQ(record.server, QStringLiteral("TestServer/1.0"));
    EXPECT_EQ(record.content_type, QString::fromStdString(HTML));
    EXPECT_EQ(record.final_url, url);
    EXPECT_EQ(record.redirect_count, QStringLiteral("0"));
    EXPECT_EQ(record.scheme, QStringLiteral("http"));
    EXPECT_EQ(record.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(record.port, QString::number(server.port()));
    EXPECT_EQ(record.ssl_enabled, QStringLiteral("False"));
    EXPECT_EQ(record.ssl_expiry, DASH);
    EXPECT_EQ(record.ssl_issuer, DASH);
    EXPECT_EQ(record.error, DASH);
    EXPECT_TRUE(is_number(record.response_time)) << record.response_time.toStdString();
    EXPECT_EQ(record.last_checked.size(), 19);
    EXPECT_EQ(server.request_count("HEAD"), 1);
    EXPECT_EQ(server.request_count("GET"), 1);
}

TEST_F(CheckerTest, HeadDecidesWhetherGetIsSent)
{
    LoopbackServer server(site);
    struct Case {
        const char* path;
        const char* status;
        const char* title;
        int gets;
    };
    const Case cases[] = {
        {"/head-not-allowed", "Online", "After HEAD", 1},
        {"/missing", "Error 404", "\u2014", 0},
        {"/broken", "Error 500", "x", 1},
    };
    int gets_before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const WebCheckRecord record = check(server.url(c.path));
        EXPECT_EQ(record.status, QString::fromUtf8(c.status));
        EXPECT_EQ(record.title, QString::fromUtf8(c.title));
        EXPECT_EQ(record.error, DASH);
        EXPECT_EQ(server.request_count("GET") - gets_before, c.gets);
        gets_before = server.request_count("GET");
    }
}

TEST_F(CheckerTest, TitleRules)
{
    LoopbackServer server(site);
    const std::pair<const char*, QString> cases[] = {
        {"/json", DASH},
        {"/far", DASH},
        {"/none", DASH},
        {"/blank", DASH},
        {"/upper", QStringLiteral("Shouting Page")},
        {"/multi", QStringLiteral("First line second line")},
        {"/long", QString(100, QLatin1Char('L'))},
        {"/gzip", QStringLiteral("Squeezed")},
        {"/bomb", DASH},
    };
    for (const auto& [path, title] : cases) {
        SCOPED_TRACE(path);
        const WebCheckRecord record = check(server.url(path));
        EXPECT_EQ(record.status, QStringLiteral("Online"));
        EXPECT_EQ(record.title, title);
    }
}

TEST_F(CheckerTest, ReasonAndHeadersAsReceived)
{
    LoopbackServer server(site);
    const WebCheckRecord record = check(server.url("/no-reason"));
    EXPECT_EQ(record.status, QStringLiteral("Online"));
    EXPECT_EQ(record.reason, QString(QLatin1String("")));
    EXPECT_EQ(record.server, DASH);
    EXPECT_EQ(record.content_type, DASH);
}

TEST_F(CheckerTest, StalledBodyKeepsTheResponseFields)
{
    LoopbackServer server(
        [](const TestHttpRequest& r) {
            return http_response(r, 200, "OK", {{"Content-Type", HTML}, {"Content-Length", "5000"}},
                                 "<html><head><title>Partial");
        },
        nullptr, ServerBehaviour::hold_open);
    const WebCheckRecord record = check(server.url("/"));
    EXPECT_EQ(record.status, QStringLiteral("Offline"));
    EXPECT_EQ(record.error, QStringLiteral("Connection timed out"));
    EXPECT_EQ(record.http_code, QStringLiteral("200"));
    EXPECT_TRUE(is_number(record.response_time));
    EXPECT_EQ(record.title, DASH);
}

TEST_F(CheckerTest, BodyCutShortKeepsTheResponse)
{
    // The server closes after part of the announced body: the response stands, the error says what broke off.
    LoopbackServer server([](const TestHttpRequest& r) {
        return http_response(r, 200, "OK", {{"Content-Type", HTML}, {"Content-Length", "5000"}},
                             "<html><head><title>Partial</title>");
    });
    const WebCheckRecord record = check(server.url("/"));
    EXPECT_EQ(record.status, QStringLiteral("Online"));
    EXPECT_EQ(record.http_code, QStringLiteral("200"));
    EXPECT_EQ(record.reason, QStringLiteral("OK"));
    EXPECT_TRUE(record.error.startsWith(QLatin1String("Error while reading the body: "))) << record.error.toStdString();
    EXPECT_EQ(record.title, QStringLiteral("Partial"));
    EXPECT_TRUE(is_number(record.response_time));
    EXPECT_TRUE(log_.contains_prefix("DEBUG Reading the body failed for " + server.url("/").toStdString() + ": "));
}

TEST_F(CheckerTest, RedirectsAreFollowed)
{
    LoopbackServer secure(site, &test_pki().server);
    const QString target = secure.url("/");
    LoopbackServer plain([&](const TestHttpRequest& r) {
        return http_response(r, 301, "Moved Permanently", {{"Location", target.toStdString()}});
    });
    const WebCheckRecord record = check(plain.url("/"));
    EXPECT_EQ(record.status, QStringLiteral("Online"));
    EXPECT_EQ(record.redirect_count, QStringLiteral("1"));
    EXPECT_EQ(record.final_url, target);
    EXPECT_EQ(record.title, QStringLiteral("Home Lab"));
    EXPECT_EQ(record.ssl_enabled, QStringLiteral("False"));

    // A 3xx without a Location cannot be followed.
    const WebCheckRecord unfollowed = check(secure.url("/unfollowed"));
    EXPECT_EQ(unfollowed.status, QStringLiteral("Redirect Warning"));
    EXPECT_EQ(unfollowed.http_code, QStringLiteral("302"));
}

TEST_F(CheckerTest, RedirectLoopIsAnError)
{
    LoopbackServer server(site);
    const WebCheckRecord record = check(server.url("/loop"));
    EXPECT_EQ(record.status, QStringLiteral("Error"));
    EXPECT_TRUE(record.error.contains(QLatin1String("redirects"))) << record.error.toStdString();
    EXPECT_EQ(record.http_code, DASH);
    EXPECT_TRUE(is_number(record.response_time)) << record.response_time.toStdString();
    EXPECT_TRUE(log_.contains_prefix("DEBUG Unexpected error for " + server.url("/loop").toStdString() + ": "));
}

TEST_F(CheckerTest, HttpsWithTrustedCertificate)
{
    LoopbackServer server(site, &test_pki().server);
    const WebCheckRecord record = check(server.url("/"));
    EXPECT_EQ(record.status, QStringLiteral("Online"));
    EXPECT_EQ(record.ssl_enabled, QStringLiteral("True"));
    EXPECT_EQ(record.ssl_issuer, QStringLiteral("Orvane Test CA"));
    EXPECT_NE(record.ssl_expiry, DASH);
    EXPECT_EQ(record.error, DASH);
    EXPECT_EQ(record.title, QStringLiteral("Home Lab"));
}

TEST_F(CheckerTest, HttpsOnPlainPortIsAProtocolMismatch)
{
    LoopbackServer server(site);
    const QString url = QStringLiteral("https://127.0.0.1:%1/").arg(server.port());
    const WebCheckRecord record = check(url);
    EXPECT_EQ(record.status, QStringLiteral("Protocol Mismatch"));
    EXPECT_EQ(record.ssl_enabled, QStringLiteral("False"));
    EXPECT_EQ(record.response_time, QStringLiteral("SSL Handshake Failed"));
    EXPECT_TRUE(record.error.endsWith(QStringLiteral("Suggest retry URL: http://127.0.0.1:%1").arg(server.port())));
    EXPECT_EQ(record.http_code, DASH);
    EXPECT_TRUE(log_.contains_prefix("DEBUG SSL verification failed for " + url.toStdString() + ": "));
}

TEST_F(CheckerTest, ServerNameRefusal)
{
    LoopbackServer server(ServerBehaviour::reject_name, &test_pki().server);
    const WebCheckRecord record = check(server.url("/"));
    EXPECT_EQ(record.status, QStringLiteral("TLS/SNI Error"));
    EXPECT_EQ(record.ssl_enabled, QStringLiteral("Unknown"));
    EXPECT_EQ(record.response_time, QStringLiteral("SSL Handshake Failed"));
    EXPECT_TRUE(record.error.startsWith(QLatin1String("Server rejected the requested hostname/SNI.")));
    EXPECT_EQ(record.http_code, DASH);
}

TEST_F(CheckerTest, CertificateFindingsAreTlsWarnings)
{
    struct Case {
        const test::TestCertificate* cert;
        const char* error; // an expired certificate's diagnosis ends with its expiry
        const char* issuer;
    };
    const Case cases[] = {
        {&test_pki().self_signed, "Untrusted or Self-Signed Certificate", "Self Signed Org"},
        {&test_pki().expired, "Certificate Expired on ", "Orvane Test CA"},
        {&test_pki().other_name, "SSL Verification Failed", "Orvane Test CA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const test::LogCapture log;
        LoopbackServer server(site, c.cert);
        const QString url = server.url("/");

        const WebCheckRecord strict = check(url);
        const QString error = c.cert == &test_pki().expired ? QString::fromUtf8(c.error) + strict.ssl_expiry
                                                            : QString::fromUtf8(c.error);
        EXPECT_EQ(strict.status, QStringLiteral("TLS Warning"));
        EXPECT_EQ(strict.error, error);
        EXPECT_EQ(strict.ssl_enabled, QStringLiteral("True"));
        // The verification failure took a measurable time; "timeout" is only for a time-out.
        EXPECT_TRUE(is_number(strict.response_time)) << strict.response_time.toStdString();
        EXPECT_EQ(strict.http_code, DASH);
        EXPECT_TRUE(strict.ssl_expiry.endsWith(QLatin1String(" GMT"))) << strict.ssl_expiry.toStdString();
        EXPECT_EQ(strict.ssl_issuer, QString::fromUtf8(c.issuer));
        EXPECT_FALSE(log.contains_prefix("INFO Retrying"));

        const WebCheckRecord insecure = check(url, true);
        EXPECT_EQ(insecure.status, QStringLiteral("TLS Warning"));
        EXPECT_EQ(insecure.error, error);
        EXPECT_EQ(insecure.ssl_expiry, strict.ssl_expiry);
        EXPECT_EQ(insecure.ssl_issuer, QString::fromUtf8(c.issuer));
        EXPECT_EQ(insecure.http_code, QStringLiteral("200"));
        EXPECT_EQ(insecure.title, QStringLiteral("Home Lab"));
        EXPECT_TRUE(is_number(insecure.response_time));
        EXPECT_TRUE(log.contains("INFO Retrying " + url.toStdString() + " with verify=False"));
    }
}

TEST_F(CheckerTest, ConnectionRefused)
{
    const int port = test::closed_port();
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        const QString url = QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(port);
        const WebCheckRecord record = check(url);
        EXPECT_EQ(record.status, QStringLiteral("Offline"));
        EXPECT_EQ(record.error, QStringLiteral("Connection refused or host unreachable"));
        EXPECT_TRUE(is_number(record.response_time)) << record.response_time.toStdString();
        EXPECT_LT(record.response_time.toInt(), 1500) << "a refusal is quick, not a time-out";
        EXPECT_TRUE(log_.contains("DEBUG Connection refused for " + url.toStdString()));
    }
}

TEST_F(CheckerTest, AFailedInsecureRetryIsDiagnosedByWhatFailed)
{
    // The certificate is accepted on the retry, and then the server never answers the HEAD.
    LoopbackServer server(ServerBehaviour::silent_after_handshake, &test_pki().self_signed);
    const WebCheckRecord record = check(server.url("/"), true);
    EXPECT_EQ(record.status, QStringLiteral("Offline"));
    EXPECT_TRUE(record.error.startsWith(QLatin1String("Connection timed out"))) << record.error.toStdString();
    EXPECT_TRUE(record.error.contains(QLatin1String("Untrusted or Self-Signed Certificate")))
        << record.error.toStdString();
    EXPECT_EQ(record.response_time, QStringLiteral("timeout"));
    EXPECT_EQ(record.ssl_issuer, QStringLiteral("Self Signed Org"));
    EXPECT_TRUE(log_.contains_prefix("DEBUG Insecure retry failed for " + server.url("/").toStdString() + ": "));
}

TEST_F(CheckerTest, SilentServerTimesOut)
{
    LoopbackServer server(ServerBehaviour::silent);
    const auto started = std::chrono::steady_clock::now();
    const WebCheckRecord record = check(server.url("/"));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(record.status, QStringLiteral("Offline"));
    EXPECT_EQ(record.error, QStringLiteral("Connection timed out"));
    EXPECT_EQ(record.response_time, QStringLiteral("timeout"));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_TRUE(log_.contains("DEBUG HTTP request timed out for " + server.url("/").toStdString()));
}

TEST_F(CheckerTest, PasswordsNeverReachTheLog)
{
    LoopbackServer server(site);
    const QString url = QStringLiteral("http://admin:hunter2@127.0.0.1:%1/").arg(server.port());
    PagethrumCheckerThread worker(url);
    QSignalSpy finished(&worker, &PagethrumCheckerThread::worker_finished);
    QSignalSpy progress(&worker, &PagethrumCheckerThread::progress_update);
    worker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000));
    worker.wait();
    for (const std::string& line : log_.lines()) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        EXPECT_EQ(line.find("admin"), std::string::npos) << line;
    }
    EXPECT_TRUE(log_.contains(
        QStringLiteral("INFO Worker for http://127.0.0.1:%1/ finished.").arg(server.port()).toStdString()));
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toString(), QStringLiteral("Checking http://127.0.0.1:%1/...").arg(server.port()));
}

TEST_F(CheckerTest, CredentialsAreSentButNeverStored)
{
    test::TempInventory inventory;
    std::string authorization;
    std::string back;
    LoopbackServer server([&](const TestHttpRequest& r) {
        authorization = r.header("Authorization");
        if (r.target == "/")
            return http_response(r, 302, "Found", {{"Location", back + "/home"}});
        return http_response(r, 200, "OK", {{"Content-Type", HTML}}, page("Behind A Password"));
    });
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    back = "http://admin:hunter2@" + address;
    const WebCheckRecord record = check(QString::fromStdString(back + "/"));

    // The request carried them; the record does not.
    EXPECT_EQ(authorization, "Basic YWRtaW46aHVudGVyMg==");
    EXPECT_EQ(record.status, QStringLiteral("Online"));
    EXPECT_EQ(record.title, QStringLiteral("Behind A Password"));
    EXPECT_EQ(record.url, QString::fromStdString("http://" + address + "/"));
    EXPECT_EQ(record.final_url, QString::fromStdString("http://" + address + "/home"));

    Session session = SessionLocal();
    const MergeOutcome saved = HoldmereService::save_pagethrum_results(session, {record});
    EXPECT_TRUE(saved.success);
    EXPECT_EQ(inventory.select("SELECT url, final_url, page_title FROM web_services"),
              (std::vector<std::string>{"http://" + address + "/|http://" + address + "/home|Behind A Password"}));
    EXPECT_EQ(inventory.dump().find("hunter2"), std::string::npos);
}

// Runs a worker on its own thread and collects what it emits, in order.
struct WorkerRun {
    std::vector<std::string> signals;
    std::vector<WebCheckRecord> records;
};

WorkerRun run_worker(PagethrumCheckerThread& worker, const std::function<void()>& on_progress = {})
{
    WorkerRun run;
    QObject context;
    QObject::connect(&worker, &PagethrumCheckerThread::progress_update, &context, [&](const QString&) {
        run.signals.push_back("progress_update");
        if (on_progress)
            on_progress();
    });
    QObject::connect(&worker, &PagethrumCheckerThread::check_finished, &context, [&](const WebCheckRecord& record) {
        run.signals.push_back("check_finished");
        run.records.push_back(record);
    });
    bool finished = false;
    QObject::connect(&worker, &PagethrumCheckerThread::worker_finished, &context, [&] {
        run.signals.push_back("worker_finished");
        finished = true;
    });
    worker.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
    worker.wait();
    return run;
}

TEST_F(CheckerTest, WorkerSignalsInOrder)
{
    LoopbackServer server(site);
    PagethrumCheckerThread worker(server.url("/"));
    const WorkerRun run = run_worker(worker);
    EXPECT_EQ(run.signals, (std::vector<std::string>{"progress_update", "check_finished", "worker_finished"}));
    ASSERT_EQ(run.records.size(), 1u);
    EXPECT_EQ(run.records[0].status, QStringLiteral("Online"));
}

TEST_F(CheckerTest, UnexpectedFailureGivesTheErrorRecord)
{
    PagethrumCheckerThread worker(QStringLiteral("not a url"));
    const WorkerRun run = run_worker(worker);
    ASSERT_EQ(run.records.size(), 1u);
    const WebCheckRecord& record = run.records[0];
    EXPECT_EQ(record.url, QStringLiteral("not a url"));
    EXPECT_EQ(record.status, QStringLiteral("Error"));
    EXPECT_NE(record.error, DASH);
    EXPECT_EQ(record.last_checked.size(), 19);
    for (const QString* field : {&record.http_code, &record.title, &record.server, &record.ssl_expiry,
                                 &record.response_time, &record.scheme, &record.host, &record.port, &record.reason,
                                 &record.final_url, &record.redirect_count, &record.content_type,
                                 &record.ssl_enabled, &record.ssl_issuer})
        EXPECT_EQ(*field, DASH);
    EXPECT_TRUE(log_.contains_prefix("ERROR Pagethrum error on not a url: "));
}

TEST_F(CheckerTest, UnloadableRootsEndTheCheckAsAnError)
{
    LoopbackServer server(site, &test_pki().server);
    const test::TrustedCaScope missing_roots(QStringLiteral("/nonexistent/roots.pem"));
    PagethrumCheckerThread worker(server.url("/"));
    const WorkerRun run = run_worker(worker);
    ASSERT_EQ(run.records.size(), 1u);
    EXPECT_EQ(run.records[0].status, QStringLiteral("Error"));
    EXPECT_TRUE(run.records[0].error.startsWith(QLatin1String("cannot load trusted root certificates")));
    EXPECT_EQ(server.connection_count(), 0);
    EXPECT_TRUE(log_.contains_prefix("ERROR Pagethrum error on " + server.url("/").toStdString() + ": "));
}

TEST_F(CheckerTest, StopDuringTheProbeDropsTheResult)
{
    LoopbackServer server(ServerBehaviour::silent, &test_pki().server);
    const QString url = server.url("/");
    PagethrumCheckerThread worker(url);
    const WorkerRun run = run_worker(worker, [&] { worker.stop(); });
    EXPECT_EQ(run.signals, (std::vector<std::string>{"progress_update", "worker_finished"}));
    EXPECT_FALSE(worker.is_running());
    EXPECT_TRUE(log_.contains("INFO Cancellation requested for Pagethrum check on " + url.toStdString()));
    EXPECT_TRUE(log_.contains("INFO Worker for " + url.toStdString() + " cancelled, discarding result."));
    EXPECT_TRUE(log_.contains("INFO Worker for " + url.toStdString() + " finished."));
}

TEST_F(CheckerTest, StopAbortsTheRequestInFlight)
{
    LoopbackServer server(ServerBehaviour::silent);
    PagethrumCheckerThread worker(server.url("/"));
    QObject context;
    // Stop once the request has reached the server and is waiting for an answer.
    QObject::connect(&worker, &PagethrumCheckerThread::progress_update, &context, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.connection_count() > 0; }, 5000));
        worker.stop();
    });
    const WorkerRun run = run_worker(worker);
    EXPECT_EQ(run.signals, (std::vector<std::string>{"progress_update", "worker_finished"}));
    // Aborted, not run into the read limit.
    EXPECT_FALSE(log_.contains_prefix("DEBUG HTTP request timed out"));
}

} // namespace
} // namespace orvane
