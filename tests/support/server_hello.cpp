#include "tests/support/server_hello.h"

namespace orvane::test {

namespace {

void put16(std::string& out, std::size_t value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

} // namespace

std::string tls_record(unsigned char type, const std::string& fragment, std::uint16_t version)
{
    std::string record(1, static_cast<char>(type));
    put16(record, version);
    put16(record, fragment.size());
    return record + fragment;
}

std::string handshake_message(unsigned char type, const std::string& body)
{
    std::string message(1, static_cast<char>(type));
    message.push_back(static_cast<char>((body.size() >> 16) & 0xFF));
    put16(message, body.size());
    return message + body;
}

std::string server_hello_body(std::uint16_t version, std::uint16_t cipher, const std::string& extensions,
                              bool retry_request)
{
    static const unsigned char RETRY[32] = {0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C,
                                            0x02, 0x1E, 0x65, 0xB8, 0x91, 0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB,
                                            0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};
    std::string body;
    put16(body, version);
    body += retry_request ? std::string(reinterpret_cast<const char*>(RETRY), 32) : std::string(32, 'r');
    body.push_back(0); // no session id
    put16(body, cipher);
    body.push_back(0); // no compression
    if (!extensions.empty()) {
        put16(body, extensions.size());
        body += extensions;
    }
    return body;
}

std::string supported_version_extension(std::uint16_t version)
{
    std::string extension;
    put16(extension, 0x002B);
    put16(extension, 2);
    put16(extension, version);
    return extension;
}

} // namespace orvane::test
