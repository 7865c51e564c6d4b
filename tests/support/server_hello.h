#pragma once

#include <cstdint>
#include <string>

namespace orvane::test {

// TLS wire pieces for tests and loopback peers: a record of a content type, a handshake message, and a
// ServerHello body (random bytes of 'r', or the HelloRetryRequest random; no session id).
std::string tls_record(unsigned char type, const std::string& fragment, std::uint16_t version = 0x0303);
std::string handshake_message(unsigned char type, const std::string& body);
std::string server_hello_body(std::uint16_t version, std::uint16_t cipher, const std::string& extensions = {},
                              bool retry_request = false);
// A supported_versions extension naming one version, as a ServerHello carries it.
std::string supported_version_extension(std::uint16_t version);

} // namespace orvane::test
