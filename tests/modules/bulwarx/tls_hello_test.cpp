#include "app/modules/bulwarx/tls_hello.h"

#include "tests/support/server_hello.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

using Status = HelloReading::Status;
using test::server_hello_body;
using test::tls_record;

std::string handshake(const std::string& body)
{
    return test::handshake_message(2, body);
}

TEST(TlsHelloTest, ClientHelloOffersWhatItIsAskedFor)
{
    const std::vector<std::uint16_t> suites{0xC02F, 0x0005};
    struct Case {
        std::uint16_t version;
        std::uint16_t record_version;
        std::uint16_t client_version;
        bool extensions;
    };
    for (const Case& c : std::vector<Case>{{tls_version::SSL3, 0x0300, 0x0300, false},
                                           {tls_version::TLS10, 0x0301, 0x0301, true},
                                           {tls_version::TLS12, 0x0301, 0x0303, true},
                                           {tls_version::TLS13, 0x0301, 0x0303, true}}) {
        SCOPED_TRACE(tls_version_name(c.version).toStdString());
        const std::string hello = build_client_hello(c.version, suites, "nas.lan");
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(hello.at(at)); };
        ASSERT_EQ(byte(0), 0x16);
        EXPECT_EQ(byte(1) << 8 | byte(2), c.record_version);
        EXPECT_EQ(std::size_t(byte(3) << 8 | byte(4)), hello.size() - 5);
        EXPECT_EQ(byte(5), 1); // client_hello
        EXPECT_EQ(byte(9) << 8 | byte(10), c.client_version);
        const std::size_t session = byte(43);
        const std::size_t suites_at = 44 + session;
        EXPECT_EQ(byte(suites_at) << 8 | byte(suites_at + 1), 6); // two suites and the renegotiation SCSV
        EXPECT_EQ(byte(suites_at + 2) << 8 | byte(suites_at + 3), 0xC02F);
        EXPECT_EQ(hello.find("nas.lan") != std::string::npos, c.extensions);
        // supported_versions naming TLS 1.3 only
        EXPECT_EQ(hello.find(std::string("\x00\x2b\x00\x03\x02\x03\x04", 7)) != std::string::npos,
                  c.version == tls_version::TLS13);
    }
}

TEST(TlsHelloTest, ServerHellosAreRead)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::uint16_t version;
        std::uint16_t cipher;
        bool retry;
    };
    const std::string tls12 = handshake(server_hello_body(0x0303, 0xC02F));
    const std::vector<Case> cases{
        {"TLS 1.2", tls_record(0x16, tls12), 0x0303, 0xC02F, false},
        {"SSL 3.0", tls_record(0x16, handshake(server_hello_body(0x0300, 0x0005)), 0x0300), 0x0300, 0x0005, false},
        {"TLS 1.3 by supported_versions",
         tls_record(0x16, handshake(server_hello_body(0x0303, 0x1301, test::supported_version_extension(0x0304)))),
         0x0304, 0x1301, false},
        {"TLS 1.3 draft", tls_record(0x16, handshake(server_hello_body(0x0303, 0x1301, test::supported_version_extension(0x7F1C)))),
         0x0304, 0x1301, false},
        {"HelloRetryRequest",
         tls_record(0x16, handshake(server_hello_body(0x0303, 0x1302, test::supported_version_extension(0x0304), true))),
         0x0304, 0x1302, true},
        {"split over two records", tls_record(0x16, tls12.substr(0, 10)) + tls_record(0x16, tls12.substr(10)), 0x0303,
         0xC02F, false},
        {"followed by the certificate", tls_record(0x16, tls12 + test::handshake_message(11, std::string(300, 'c'))),
         0x0303, 0xC02F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelloReading reading = read_server_hello(c.bytes);
        ASSERT_EQ(reading.status, Status::server_hello) << reading.problem;
        EXPECT_EQ(reading.hello.version, c.version);
        EXPECT_EQ(reading.hello.cipher, c.cipher);
        EXPECT_EQ(reading.hello.retry_request, c.retry);
    }
    const HelloReading alert = read_server_hello(tls_record(0x15, std::string("\x02\x28", 2)));
    EXPECT_EQ(alert.status, Status::alert);
    EXPECT_EQ(alert.alert_description, 40); // handshake_failure
}

TEST(TlsHelloTest, EveryTruncationOfAHelloWaitsForMore)
{
    const std::string full = tls_record(0x16, handshake(server_hello_body(0x0303, 0x1301, test::supported_version_extension(0x0304))));
    for (std::size_t length = 0; length < full.size(); ++length)
        EXPECT_EQ(read_server_hello(full.substr(0, length)).status, Status::need_more) << length;
    EXPECT_EQ(read_server_hello(full).status, Status::server_hello);
}

TEST(TlsHelloTest, MalformedAnswersNeverMakeAHello)
{
    const auto hello_with = [](std::uint16_t version, const std::string& extensions) {
        return tls_record(0x16, handshake(server_hello_body(version, 0xC02F, extensions)));
    };
    const std::string body = server_hello_body(0x0303, 0xC02F);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"an HTTP answer", "HTTP/1.1 400 Bad Request\r\n\r\n"},
        {"an SSH banner", "SSH-2.0-OpenSSH_9.2\r\n"},
        {"SSL 2.0 record", std::string("\x80\x2e\x04\x00\x01", 5) + std::string(50, 'x')},
        {"application data first", tls_record(0x17, "hello")},
        {"record version 2", std::string("\x16\x02\x00\x00\x04", 5) + std::string(4, '\0')},
        {"empty record", tls_record(0x16, "")},
        {"record beyond 18 KB", std::string("\x16\x03\x03\x50\x00", 5)},
        {"certificate before the hello", tls_record(0x16, test::handshake_message(11, "xx"))},
        {"hello longer than 16 KB", tls_record(0x16, std::string("\x02\x01\x00\x00", 4))},
        {"hello body too short", tls_record(0x16, handshake(body.substr(0, 20)))},
        {"session id of 33 bytes", tls_record(0x16, handshake(body.substr(0, 34) + char(33) + std::string(36, 'a')))},
        {"version 0x0200", hello_with(0x0200, {})},
        {"version 0x0304 in the hello itself", hello_with(0x0304, {})},
        {"version 0xFFFF", hello_with(0xFFFF, {})},
        {"extensions length beyond the hello", tls_record(0x16, handshake(body + std::string("\x00\x10\x00\x2b", 4)))},
        {"extension beyond the hello", hello_with(0x0303, std::string("\x00\x2b\x00\x09\x03\x04", 6))},
        {"one byte of extensions", tls_record(0x16, handshake(body + std::string("\x00", 1)))},
        {"supported_versions of 3 bytes", hello_with(0x0303, std::string("\x00\x2b\x00\x03\x03\x04\x00", 7))},
        {"supported_versions naming TLS 1.2", hello_with(0x0303, test::supported_version_extension(0x0303))},
        {"TLS 1.3 under a TLS 1.0 hello", hello_with(0x0301, test::supported_version_extension(0x0304))},
        {"retry request without TLS 1.3",
         tls_record(0x16, handshake(server_hello_body(0x0303, 0x1301, {}, true)))},
        {"alert of 3 bytes", tls_record(0x15, "abc")},
        {"alert inside a split hello", tls_record(0x16, handshake(body).substr(0, 8)) + tls_record(0x15, "\x02\x28")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelloReading reading = read_server_hello(c.bytes);
        EXPECT_EQ(reading.status, Status::malformed);
        EXPECT_FALSE(reading.problem.empty());
        // No prefix of garbage is a hello either.
        for (std::size_t length = 0; length < c.bytes.size(); ++length)
            EXPECT_NE(read_server_hello(c.bytes.substr(0, length)).status, Status::server_hello) << length;
    }
}

TEST(TlsHelloTest, SuiteClassesAndNames)
{
    EXPECT_EQ(cipher_suite_name(0x0005), QStringLiteral("RC4-SHA"));
    EXPECT_EQ(cipher_suite_name(0xABCD), QStringLiteral("0xabcd"));
    EXPECT_TRUE(cipher_suite_classes(0xC015) & CIPHER_NULL);
    EXPECT_TRUE(cipher_suite_classes(0xC015) & CIPHER_ANONYMOUS);
    for (std::uint16_t id : cipher_suite_ids(CIPHER_DES))
        EXPECT_TRUE(cipher_suite_classes(id) & CIPHER_DES) << id;
    const std::vector<std::uint16_t> all = cipher_suite_ids(0);
    EXPECT_EQ(std::count(all.begin(), all.end(), 0x1301), 0);
    const std::vector<std::uint16_t> with13 = cipher_suite_ids(0, true);
    EXPECT_EQ(with13.size(), cipher_suites().size());
}

} // namespace
} // namespace orvane
