#include "app/modules/bulwarx/tls_hello.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>

namespace orvane {

namespace {

constexpr unsigned N = CIPHER_NULL;
constexpr unsigned A = CIPHER_ANONYMOUS;
constexpr unsigned E = CIPHER_EXPORT;
constexpr unsigned R = CIPHER_RC4;
constexpr unsigned D = CIPHER_DES;
constexpr unsigned T = CIPHER_TLS13;

// Strong suites first (in a usual client's order), then the weak kinds.
const std::vector<CipherSuite> SUITES{
    {0x1301, "TLS_AES_128_GCM_SHA256", T},
    {0x1302, "TLS_AES_256_GCM_SHA384", T},
    {0x1303, "TLS_CHACHA20_POLY1305_SHA256", T},
    {0x1304, "TLS_AES_128_CCM_SHA256", T},
    {0x1305, "TLS_AES_128_CCM_8_SHA256", T},
    {0xC02B, "ECDHE-ECDSA-AES128-GCM-SHA256", 0},
    {0xC02F, "ECDHE-RSA-AES128-GCM-SHA256", 0},
    {0xC02C, "ECDHE-ECDSA-AES256-GCM-SHA384", 0},
    {0xC030, "ECDHE-RSA-AES256-GCM-SHA384", 0},
    {0xCCA9, "ECDHE-ECDSA-CHACHA20-POLY1305", 0},
    {0xCCA8, "ECDHE-RSA-CHACHA20-POLY1305", 0},
    {0x009E, "DHE-RSA-AES128-GCM-SHA256", 0},
    {0x009F, "DHE-RSA-AES256-GCM-SHA384", 0},
    {0xCCAA, "DHE-RSA-CHACHA20-POLY1305", 0},
    {0xC023, "ECDHE-ECDSA-AES128-SHA256", 0},
    {0xC027, "ECDHE-RSA-AES128-SHA256", 0},
    {0xC024, "ECDHE-ECDSA-AES256-SHA384", 0},
    {0xC028, "ECDHE-RSA-AES256-SHA384", 0},
    {0xC009, "ECDHE-ECDSA-AES128-SHA", 0},
    {0xC013, "ECDHE-RSA-AES128-SHA", 0},
    {0xC00A, "ECDHE-ECDSA-AES256-SHA", 0},
    {0xC014, "ECDHE-RSA-AES256-SHA", 0},
    {0x0067, "DHE-RSA-AES128-SHA256", 0},
    {0x006B, "DHE-RSA-AES256-SHA256", 0},
    {0x0033, "DHE-RSA-AES128-SHA", 0},
    {0x0039, "DHE-RSA-AES256-SHA", 0},
    {0x0032, "DHE-DSS-AES128-SHA", 0},
    {0x0038, "DHE-DSS-AES256-SHA", 0},
    {0x009C, "AES128-GCM-SHA256", 0},
    {0x009D, "AES256-GCM-SHA384", 0},
    {0x003C, "AES128-SHA256", 0},
    {0x003D, "AES256-SHA256", 0},
    {0x002F, "AES128-SHA", 0},
    {0x0035, "AES256-SHA", 0},
    {0x0041, "CAMELLIA128-SHA", 0},
    {0x0084, "CAMELLIA256-SHA", 0},
    {0x0045, "DHE-RSA-CAMELLIA128-SHA", 0},
    {0x0088, "DHE-RSA-CAMELLIA256-SHA", 0},
    {0x0096, "SEED-SHA", 0},
    {0x0007, "IDEA-CBC-SHA", 0},
    // No encryption.
    {0x0001, "NULL-MD5", N},
    {0x0002, "NULL-SHA", N},
    {0x003B, "NULL-SHA256", N},
    {0xC001, "ECDH-ECDSA-NULL-SHA", N},
    {0xC006, "ECDHE-ECDSA-NULL-SHA", N},
    {0xC00B, "ECDH-RSA-NULL-SHA", N},
    {0xC010, "ECDHE-RSA-NULL-SHA", N},
    {0xC015, "AECDH-NULL-SHA", N | A},
    // Export grade.
    {0x0003, "EXP-RC4-MD5", E | R},
    {0x0006, "EXP-RC2-CBC-MD5", E},
    {0x0008, "EXP-DES-CBC-SHA", E | D},
    {0x000B, "EXP-DH-DSS-DES-CBC-SHA", E | D},
    {0x000E, "EXP-DH-RSA-DES-CBC-SHA", E | D},
    {0x0011, "EXP-EDH-DSS-DES-CBC-SHA", E | D},
    {0x0014, "EXP-EDH-RSA-DES-CBC-SHA", E | D},
    {0x0017, "EXP-ADH-RC4-MD5", E | R | A},
    {0x0019, "EXP-ADH-DES-CBC-SHA", E | D | A},
    {0x0060, "EXP1024-RC4-MD5", E | R},
    {0x0061, "EXP1024-RC2-CBC-MD5", E},
    {0x0062, "EXP1024-DES-CBC-SHA", E | D},
    {0x0063, "EXP1024-DHE-DSS-DES-CBC-SHA", E | D},
    {0x0064, "EXP1024-RC4-SHA", E | R},
    {0x0065, "EXP1024-DHE-DSS-RC4-SHA", E | R},
    // RC4.
    {0x0004, "RC4-MD5", R},
    {0x0005, "RC4-SHA", R},
    {0x0066, "DHE-DSS-RC4-SHA", R},
    {0x0018, "ADH-RC4-MD5", R | A},
    {0xC002, "ECDH-ECDSA-RC4-SHA", R},
    {0xC007, "ECDHE-ECDSA-RC4-SHA", R},
    {0xC00C, "ECDH-RSA-RC4-SHA", R},
    {0xC011, "ECDHE-RSA-RC4-SHA", R},
    {0xC016, "AECDH-RC4-SHA", R | A},
    // DES and 3DES.
    {0x0009, "DES-CBC-SHA", D},
    {0x000A, "DES-CBC3-SHA", D},
    {0x000C, "DH-DSS-DES-CBC-SHA", D},
    {0x000D, "DH-DSS-DES-CBC3-SHA", D},
    {0x000F, "DH-RSA-DES-CBC-SHA", D},
    {0x0010, "DH-RSA-DES-CBC3-SHA", D},
    {0x0012, "EDH-DSS-DES-CBC-SHA", D},
    {0x0013, "EDH-DSS-DES-CBC3-SHA", D},
    {0x0015, "EDH-RSA-DES-CBC-SHA", D},
    {0x0016, "EDH-RSA-DES-CBC3-SHA", D},
    {0x001A, "ADH-DES-CBC-SHA", D | A},
    {0x001B, "ADH-DES-CBC3-SHA", D | A},
    {0xC003, "ECDH-ECDSA-DES-CBC3-SHA", D},
    {0xC008, "ECDHE-ECDSA-DES-CBC3-SHA", D},
    {0xC00D, "ECDH-RSA-DES-CBC3-SHA", D},
    {0xC012, "ECDHE-RSA-DES-CBC3-SHA", D},
    {0xC017, "AECDH-DES-CBC3-SHA", D | A},
    // Anonymous.
    {0x0034, "ADH-AES128-SHA", A},
    {0x003A, "ADH-AES256-SHA", A},
    {0x006C, "ADH-AES128-SHA256", A},
    {0x006D, "ADH-AES256-SHA256", A},
    {0x00A6, "ADH-AES128-GCM-SHA256", A},
    {0x00A7, "ADH-AES256-GCM-SHA384", A},
    {0x0046, "ADH-CAMELLIA128-SHA", A},
    {0x0089, "ADH-CAMELLIA256-SHA", A},
    {0x00BF, "ADH-CAMELLIA128-SHA256", A},
    {0x00C5, "ADH-CAMELLIA256-SHA256", A},
    {0xC018, "AECDH-AES128-SHA", A},
    {0xC019, "AECDH-AES256-SHA", A},
};

// The random of a HelloRetryRequest: SHA-256 of "HelloRetryRequest".
constexpr std::array<unsigned char, 32> RETRY_RANDOM{
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

constexpr std::uint16_t RENEGOTIATION_SCSV = 0x00FF;
// Records are at most 2^14 bytes of plaintext; a little more is allowed for what a peer may add.
constexpr std::size_t MAX_RECORD = 16384 + 2048;
// A ServerHello with every extension a server may send fits in far less.
constexpr std::size_t MAX_SERVER_HELLO = 16384;

void put16(std::string& out, std::size_t value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

void put24(std::string& out, std::size_t value)
{
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    put16(out, value);
}

void put_random(std::string& out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<char>(QRandomGenerator::global()->bounded(256)));
}

void put_extension(std::string& out, std::uint16_t type, const std::string& data)
{
    put16(out, type);
    put16(out, data.size());
    out += data;
}

std::string list16(std::initializer_list<std::uint16_t> values)
{
    std::string data;
    put16(data, values.size() * 2);
    for (std::uint16_t value : values)
        put16(data, value);
    return data;
}

std::uint16_t get16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8)
                                      | static_cast<unsigned char>(bytes[at + 1]));
}

std::size_t get24(std::string_view bytes, std::size_t at)
{
    return (static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) << 16) | get16(bytes, at + 1);
}

bool known_version(std::uint16_t version)
{
    return version >= tls_version::SSL3 && version <= tls_version::TLS13;
}

HelloReading malformed(std::string problem)
{
    HelloReading reading;
    reading.status = HelloReading::Status::malformed;
    reading.problem = std::move(problem);
    return reading;
}

// The body of a complete ServerHello message.
HelloReading parse_hello_body(std::string_view body)
{
    // version, random, session id length
    if (body.size() < 2 + 32 + 1)
        return malformed("ServerHello too short");
    ServerHello hello;
    const std::uint16_t legacy = get16(body, 0);
    if (!known_version(legacy) || legacy == tls_version::TLS13)
        return malformed("ServerHello with an unknown version");
    hello.retry_request = std::memcmp(body.data() + 2, RETRY_RANDOM.data(), RETRY_RANDOM.size()) == 0;
    std::size_t at = 34;
    const std::size_t session_length = static_cast<unsigned char>(body[at++]);
    if (session_length > 32)
        return malformed("ServerHello session id longer than 32 bytes");
    if (body.size() < at + session_length + 3)
        return malformed("ServerHello too short");
    at += session_length;
    hello.cipher = get16(body, at);
    at += 3; // suite and compression
    hello.version = legacy;
    if (at < body.size()) {
        if (body.size() - at < 2)
            return malformed("ServerHello extensions cut short");
        const std::size_t length = get16(body, at);
        at += 2;
        if (length != body.size() - at)
            return malformed("ServerHello extensions length does not match");
        while (at < body.size()) {
            if (body.size() - at < 4)
                return malformed("ServerHello extension cut short");
            const std::uint16_t type = get16(body, at);
            const std::size_t size = get16(body, at + 2);
            at += 4;
            if (size > body.size() - at)
                return malformed("ServerHello extension longer than the message");
            if (type == 0x002B) { // supported_versions: the one chosen
                if (size != 2)
                    return malformed("ServerHello supported_versions of the wrong size");
                const std::uint16_t chosen = get16(body, at);
                // TLS 1.3 drafts (0x7Fxx) are TLS 1.3 for these checks.
                const std::uint16_t version = (chosen >> 8) == 0x7F ? tls_version::TLS13 : chosen;
                if (version != tls_version::TLS13 || legacy != tls_version::TLS12)
                    return malformed("ServerHello supported_versions names no TLS 1.3");
                hello.version = version;
            }
            at += size;
        }
    }
    if (hello.retry_request && hello.version != tls_version::TLS13)
        return malformed("HelloRetryRequest without TLS 1.3");
    HelloReading reading;
    reading.status = HelloReading::Status::server_hello;
    reading.hello = hello;
    return reading;
}

} // namespace

QString tls_version_name(std::uint16_t version)
{
    switch (version) {
    case tls_version::SSL3:
        return QStringLiteral("SSL 3.0");
    case tls_version::TLS10:
        return QStringLiteral("TLS 1.0");
    case tls_version::TLS11:
        return QStringLiteral("TLS 1.1");
    case tls_version::TLS12:
        return QStringLiteral("TLS 1.2");
    case tls_version::TLS13:
        return QStringLiteral("TLS 1.3");
    default:
        return QStringLiteral("0x%1").arg(version, 4, 16, QLatin1Char('0'));
    }
}

const std::vector<CipherSuite>& cipher_suites()
{
    return SUITES;
}

std::vector<std::uint16_t> cipher_suite_ids(unsigned classes, bool with_tls13)
{
    std::vector<std::uint16_t> ids;
    for (const CipherSuite& suite : SUITES) {
        const bool tls13 = (suite.classes & CIPHER_TLS13) != 0;
        if (tls13 ? with_tls13 : (classes == 0 || (suite.classes & classes) != 0))
            ids.push_back(suite.id);
    }
    return ids;
}

QString cipher_suite_name(std::uint16_t id)
{
    for (const CipherSuite& suite : SUITES) {
        if (suite.id == id)
            return QString::fromLatin1(suite.name);
    }
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

unsigned cipher_suite_classes(std::uint16_t id)
{
    for (const CipherSuite& suite : SUITES) {
        if (suite.id == id)
            return suite.classes;
    }
    return 0;
}

std::string build_client_hello(std::uint16_t version, const std::vector<std::uint16_t>& suites,
                               const std::string& server_name)
{
    const bool tls13 = version >= tls_version::TLS13;
    std::string body;
    put16(body, tls13 ? tls_version::TLS12 : version);
    put_random(body, 32);
    if (tls13) {
        body.push_back(32); // a session id, as middleboxes expect from TLS 1.3 clients
        put_random(body, 32);
    } else {
        body.push_back(0);
    }
    put16(body, (suites.size() + 1) * 2);
    for (std::uint16_t suite : suites)
        put16(body, suite);
    put16(body, RENEGOTIATION_SCSV);
    body.push_back(1); // compression methods: null only
    body.push_back(0);

    if (version > tls_version::SSL3) {
        std::string extensions;
        if (!server_name.empty()) {
            std::string name;
            put16(name, server_name.size() + 3);
            name.push_back(0); // host_name
            put16(name, server_name.size());
            name += server_name;
            put_extension(extensions, 0x0000, name);
        }
        put_extension(extensions, 0x000A, list16({0x001D, 0x0017, 0x0018, 0x0019, 0x0100, 0x0101}));
        put_extension(extensions, 0x000B, std::string("\x01\x00", 2));
        if (version >= tls_version::TLS12)
            put_extension(extensions, 0x000D,
                          list16({0x0403, 0x0503, 0x0603, 0x0807, 0x0808, 0x0804, 0x0805, 0x0806, 0x0401, 0x0501,
                                  0x0601, 0x0303, 0x0203, 0x0201, 0x0402, 0x0202, 0x0101}));
        put_extension(extensions, 0x0017, {}); // extended_master_secret
        put_extension(extensions, 0x0023, {}); // session_ticket
        if (tls13) {
            put_extension(extensions, 0x002B, std::string("\x02\x03\x04", 3));
            put_extension(extensions, 0x002D, std::string("\x01\x01", 2));
            std::string share;
            put16(share, 2 + 2 + 32);
            put16(share, 0x001D);
            put16(share, 32);
            put_random(share, 32); // never used: the probe reads only the ServerHello
            put_extension(extensions, 0x0033, share);
        }
        put16(body, extensions.size());
        body += extensions;
    }

    std::string handshake;
    handshake.push_back(1); // client_hello
    put24(handshake, body.size());
    handshake += body;
    std::string record;
    record.push_back(0x16);
    put16(record, version == tls_version::SSL3 ? tls_version::SSL3 : tls_version::TLS10);
    put16(record, handshake.size());
    return record + handshake;
}

HelloReading read_server_hello(std::string_view bytes)
{
    std::string handshake; // the fragments of handshake records, joined
    std::size_t at = 0;
    while (bytes.size() - at >= 5) {
        const unsigned char type = static_cast<unsigned char>(bytes[at]);
        const std::uint16_t version = get16(bytes, at + 1);
        const std::size_t length = get16(bytes, at + 3);
        if (type != 0x15 && type != 0x16)
            return malformed("not a TLS handshake or alert record");
        if ((version >> 8) != 0x03)
            return malformed("record of an unknown protocol version");
        if (length == 0 || length > MAX_RECORD)
            return malformed("record of an impossible length");
        if (bytes.size() - at - 5 < length)
            break; // the rest of the record is still to come
        const std::string_view fragment = bytes.substr(at + 5, length);
        at += 5 + length;
        if (type == 0x15) {
            if (!handshake.empty())
                return malformed("alert inside a ServerHello");
            if (length != 2)
                return malformed("alert record of the wrong size");
            HelloReading reading;
            reading.status = HelloReading::Status::alert;
            reading.alert_description = static_cast<unsigned char>(fragment[1]);
            return reading;
        }
        handshake.append(fragment);
        if (handshake.size() >= 4) {
            if (static_cast<unsigned char>(handshake[0]) != 2)
                return malformed("first handshake message is not a ServerHello");
            const std::size_t message = get24(handshake, 1);
            if (message > MAX_SERVER_HELLO)
                return malformed("ServerHello of an impossible length");
            if (handshake.size() - 4 >= message)
                return parse_hello_body(std::string_view(handshake).substr(4, message));
        }
        if (handshake.size() > MAX_SERVER_HELLO + 4)
            return malformed("ServerHello of an impossible length");
    }
    if (bytes.size() - at > 0 && bytes.size() - at < 5) {
        // A partial header: its first bytes must already look like a record.
        const unsigned char type = static_cast<unsigned char>(bytes[at]);
        if (type != 0x15 && type != 0x16)
            return malformed("not a TLS handshake or alert record");
        if (bytes.size() - at >= 2 && static_cast<unsigned char>(bytes[at + 1]) != 0x03)
            return malformed("record of an unknown protocol version");
    }
    return {};
}

} // namespace orvane
