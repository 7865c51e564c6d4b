#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Protocol versions as they travel on the wire.
namespace tls_version {
inline constexpr std::uint16_t SSL3 = 0x0300;
inline constexpr std::uint16_t TLS10 = 0x0301;
inline constexpr std::uint16_t TLS11 = 0x0302;
inline constexpr std::uint16_t TLS12 = 0x0303;
inline constexpr std::uint16_t TLS13 = 0x0304;
} // namespace tls_version

// "SSL 3.0", "TLS 1.2", ...; the number in hex for any other.
QString tls_version_name(std::uint16_t version);

// Kinds of cipher suites that the checks look for, as bit flags.
enum CipherClass : unsigned {
    CIPHER_NULL = 1u << 0,      // no encryption
    CIPHER_ANONYMOUS = 1u << 1, // no server authentication
    CIPHER_EXPORT = 1u << 2,
    CIPHER_RC4 = 1u << 3,
    CIPHER_DES = 1u << 4,       // single DES and 3DES
    CIPHER_TLS13 = 1u << 5,     // TLS 1.3 only
};

struct CipherSuite {
    std::uint16_t id;
    const char* name; // OpenSSL's name
    unsigned classes;
};

// The suites the ClientHellos offer: the usual strong ones and every weak kind above.
const std::vector<CipherSuite>& cipher_suites();
// The ids of every suite (TLS 1.3 ones only when with_tls13) that has any of the classes; all of them for 0.
std::vector<std::uint16_t> cipher_suite_ids(unsigned classes, bool with_tls13 = false);
// The suite's name, or its id in hex; its classes (0 for an unknown suite).
QString cipher_suite_name(std::uint16_t id);
unsigned cipher_suite_classes(std::uint16_t id);

// A ClientHello record offering `version` at most (TLS 1.3 through supported_versions, with an x25519 key share)
// and the given suites; SSL 3.0 hellos carry no extensions. server_name: sent as SNI unless empty.
std::string build_client_hello(std::uint16_t version, const std::vector<std::uint16_t>& suites,
                               const std::string& server_name = {});

// The parts of a ServerHello the checks read.
struct ServerHello {
    std::uint16_t version = 0; // negotiated: supported_versions when present, else the hello's own version
    std::uint16_t cipher = 0;
    bool retry_request = false; // a TLS 1.3 HelloRetryRequest
};

// What the bytes a server sent so far (from its first byte) say about its answer to a ClientHello.
struct HelloReading {
    enum class Status { need_more, server_hello, alert, malformed };

    Status status = Status::need_more;
    ServerHello hello;       // server_hello only
    int alert_description = 0; // alert only
    std::string problem;       // malformed only: what was wrong
};

// Reads TLS records (reassembling a ServerHello split over several) up to the ServerHello or an alert. Anything
// that is not a well-formed TLS answer is malformed, never a hello.
HelloReading read_server_hello(std::string_view bytes);

} // namespace orvane
