#include "app/modules/bulwarx/ssh_grading.h"
#include "app/modules/bulwarx/ssh_kex.h"
#include "tests/support/finding_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane {
namespace {

using BannerStatus = BannerReading::Status;
using PacketStatus = PacketReading::Status;

KexInit openssh_like()
{
    KexInit offer;
    offer.kex = {"curve25519-sha256", "diffie-hellman-group16-sha512", "kex-strict-s-v00@openssh.com"};
    offer.host_keys = {"rsa-sha2-512", "ssh-ed25519"};
    offer.ciphers_c2s = offer.ciphers_s2c = {"aes256-gcm@openssh.com", "aes128-ctr"};
    offer.macs_c2s = offer.macs_s2c = {"hmac-sha2-256-etm@openssh.com"};
    offer.compression_c2s = offer.compression_s2c = {"none", "zlib@openssh.com"};
    return offer;
}

std::string u32(std::uint32_t value)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    return out;
}

TEST(SshKexTest, BannersAreFoundAfterOtherLines)
{
    struct Case {
        std::string bytes;
        QString protocol;
        QString software;
        QString comments;
    };
    for (const Case& c : std::vector<Case>{
             {"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n", "2.0", "OpenSSH_9.2p1", "Debian-2+deb12u3"},
             {"SSH-1.99-Cisco-1.25\n", "1.99", "Cisco-1.25", ""},
             {"Welcome\r\nNo login without permission\r\nSSH-1.5-dropbear\r\nrest", "1.5", "dropbear", ""},
         }) {
        const BannerReading reading = read_ssh_banner(c.bytes);
        ASSERT_EQ(reading.status, BannerStatus::found) << c.bytes;
        EXPECT_EQ(reading.banner.protocol, c.protocol);
        EXPECT_EQ(reading.banner.software, c.software);
        EXPECT_EQ(reading.banner.comments, c.comments);
        EXPECT_EQ(c.bytes.substr(reading.consumed), c.bytes.find("rest") != std::string::npos ? "rest" : "");
    }
    EXPECT_EQ(read_ssh_banner("SSH-2.0-Open").status, BannerStatus::need_more);
    EXPECT_EQ(read_ssh_banner("").status, BannerStatus::need_more);
}

TEST(SshKexTest, MalformedBannersAreRefused)
{
    for (const std::string& bytes : std::vector<std::string>{
             "SSH-2.0-\r\n",
             "SSH--OpenSSH\r\n",
             "SSH-2-OpenSSH\r\n",
             "SSH-2.x-OpenSSH\r\n",
             "SSH-2.0-Open\xC3\xA9SSH\r\n",
             "SSH-2.0-Open\x01SSH\r\n",
             std::string(300, 'a') + "\r\n",
             std::string(300, 'a'),
             [] {
                 std::string lines;
                 for (int i = 0; i < 25; ++i)
                     lines += "hello\r\n";
                 return lines + "SSH-2.0-x\r\n";
             }(),
         }) {
        const BannerReading reading = read_ssh_banner(bytes);
        EXPECT_EQ(reading.status, BannerStatus::malformed) << bytes;
    }
}

TEST(SshKexTest, KexinitRoundTripsAndEveryTruncationWaits)
{
    const KexInit offer = openssh_like();
    const std::string packet = build_ssh_packet(build_kexinit(offer));
    EXPECT_EQ(packet.size() % 8, 0u);
    for (std::size_t length = 0; length < packet.size(); ++length)
        ASSERT_EQ(read_ssh_packet(packet.substr(0, length)).status, PacketStatus::need_more) << length;
    const PacketReading reading = read_ssh_packet(packet + "next");
    ASSERT_EQ(reading.status, PacketStatus::complete);
    EXPECT_EQ(reading.consumed, packet.size());
    std::string problem;
    const std::optional<KexInit> parsed = parse_kexinit(reading.payload, &problem);
    ASSERT_TRUE(parsed) << problem;
    EXPECT_EQ(parsed->kex, offer.kex);
    EXPECT_EQ(parsed->host_keys, offer.host_keys);
    EXPECT_EQ(parsed->macs_s2c, offer.macs_s2c);
    EXPECT_EQ(parsed->compression_c2s, offer.compression_c2s);
    EXPECT_TRUE(parsed->languages_c2s.empty());
    // Every truncation of the payload is refused, never half read.
    for (std::size_t length = 0; length < reading.payload.size(); ++length)
        EXPECT_FALSE(parse_kexinit(std::string_view(reading.payload).substr(0, length))) << length;
}

TEST(SshKexTest, MalformedPacketsAndOffersAreRefused)
{
    for (const std::string& bytes : {u32(1) + std::string("\x04", 1), u32(40000) + std::string("\x04", 1),
                                     u32(12) + std::string("\x02", 1), u32(12) + std::string("\x0b", 1)})
        EXPECT_EQ(read_ssh_packet(bytes).status, PacketStatus::malformed);

    const std::string head = std::string(1, '\x14') + std::string(16, 'c');
    const auto lists = [&](const std::vector<std::string>& names) {
        std::string payload = head;
        for (const std::string& name : names)
            payload += u32(static_cast<std::uint32_t>(name.size())) + name;
        return payload + std::string(5, '\0');
    };
    const std::vector<std::string> ten{"a", "b", "c", "c", "d", "d", "e", "e", "", ""};
    ASSERT_TRUE(parse_kexinit(lists(ten)));
    std::string huge;
    for (int i = 0; i < 600; ++i)
        huge += (i ? "," : "") + std::string("x") + std::to_string(i);
    struct Case {
        const char* name;
        std::string payload;
    };
    const auto replace_first = [&](const std::string& list) {
        std::vector<std::string> changed = ten;
        changed[0] = list;
        return lists(changed);
    };
    for (const Case& c : std::vector<Case>{
             {"not a KEXINIT", std::string(1, '\x15') + lists(ten).substr(1)},
             {"list length beyond the packet", head + u32(1000) + "abc"},
             {"non-ASCII name", replace_first("curve25519,\xC3\xA9t\xC3\xA9")},
             {"control character", replace_first("curve\x01")},
             {"empty name", replace_first("a,,b")},
             {"trailing comma", replace_first("a,")},
             {"name with a blank", replace_first("a b")},
             {"name of 65 bytes", replace_first(std::string(65, 'n'))},
             {"more than 512 names", replace_first(huge)},
             {"no key exchange", [&] {
                  std::vector<std::string> changed = ten;
                  changed[0] = "";
                  return lists(changed);
              }()},
             {"no reserved field", lists(ten).substr(0, lists(ten).size() - 3)},
         }) {
        std::string problem;
        EXPECT_FALSE(parse_kexinit(c.payload, &problem)) << c.name;
        EXPECT_FALSE(problem.empty()) << c.name;
    }
}

TEST(SshKexTest, GroupSizeIsReadFromTheGroupMessage)
{
    const auto group = [](const std::string& prime) { return std::string(1, '\x1f') + u32(prime.size()) + prime + u32(1) + "\x02"; };
    EXPECT_EQ(parse_gex_group_bits(group(std::string("\x00\xff", 2) + std::string(127, '\xff'))), 1024);
    EXPECT_EQ(parse_gex_group_bits(group(std::string("\x7f", 1) + std::string(255, '\xff'))), 2047);
    EXPECT_FALSE(parse_gex_group_bits(group(std::string("\x80", 1))));       // negative
    EXPECT_FALSE(parse_gex_group_bits(group(std::string(3, '\0'))));         // zero
    EXPECT_FALSE(parse_gex_group_bits(std::string(1, '\x1f') + u32(500)));   // beyond the packet
    EXPECT_FALSE(parse_gex_group_bits(std::string(1, '\x1e') + u32(1) + "\x05"));
}

TEST(SshKexTest, GradingNamesEachWeakKindOnceWithItsWorstSeverity)
{
    SshBanner banner{QStringLiteral("2.0"), QStringLiteral("OpenSSH_9.2p1"), {}, QStringLiteral("SSH-2.0-OpenSSH_9.2p1")};
    EXPECT_TRUE(grade_ssh(banner, openssh_like(), 4096, QStringLiteral("10.0.0.1"), 22, QStringLiteral("now")).empty());

    KexInit weak = openssh_like();
    weak.kex = {"diffie-hellman-group1-sha1", "ecdh-sha2-nistp256", "diffie-hellman-group-exchange-sha256"};
    weak.host_keys = {"ssh-rsa", "ssh-ed25519"};
    weak.ciphers_c2s = {"aes128-cbc", "chacha20-poly1305@openssh.com"};
    weak.macs_c2s = {"hmac-md5", "hmac-sha2-256"};
    const std::vector<Finding> findings = grade_ssh(banner, weak, 1024, QStringLiteral("10.0.0.1"), 22, QStringLiteral("now"));
    EXPECT_EQ(test::sorted_finding_ids(findings),
              (std::vector<std::string>{"ssh-small-modulus", "ssh-terrapin", "ssh-weak-cipher", "ssh-weak-hostkey",
                                        "ssh-weak-kex", "ssh-weak-mac"}));
    const auto severity = [&](const char* id) {
        return std::find_if(findings.begin(), findings.end(), [id](const Finding& f) { return f.id == QLatin1String(id); })->severity;
    };
    EXPECT_EQ(severity("ssh-weak-kex"), Severity::high);   // group1, beside a low NIST curve
    EXPECT_EQ(severity("ssh-weak-cipher"), Severity::low); // CBC alone
    EXPECT_EQ(severity("ssh-weak-mac"), Severity::high);
    EXPECT_EQ(severity("ssh-small-modulus"), Severity::medium);
    const auto kex = std::find_if(findings.begin(), findings.end(), [](const Finding& f) { return f.id == QLatin1String("ssh-weak-kex"); });
    EXPECT_TRUE(kex->evidence.contains(QLatin1String("diffie-hellman-group1-sha1 (1024-bit group, SHA-1)")));
    EXPECT_FALSE(kex->evidence.contains(QLatin1String("group-exchange-sha256")));

    banner.protocol = QStringLiteral("1.99");
    EXPECT_EQ(test::sorted_finding_ids(grade_ssh(banner, openssh_like(), std::nullopt, QStringLiteral("h"), 22, QStringLiteral("now"))),
              std::vector<std::string>{"ssh-protocol1"});
}

TEST(SshKexTest, AlgorithmTable)
{
    struct Case {
        std::optional<WeakAlgorithm> (*table)(const std::string&);
        const char* name;
        std::optional<Severity> severity;
    };
    for (const Case& c : std::vector<Case>{
             {weak_kex, "curve25519-sha256", std::nullopt},
             {weak_kex, "sntrup761x25519-sha512@openssh.com", std::nullopt},
             {weak_kex, "diffie-hellman-group14-sha1", Severity::medium},
             {weak_kex, "diffie-hellman-group14-sha256", std::nullopt},
             {weak_host_key, "ssh-dss", Severity::high},
             {weak_host_key, "ssh-rsa-cert-v01@openssh.com", Severity::medium},
             {weak_host_key, "rsa-sha2-256", std::nullopt},
             {weak_cipher, "arcfour256", Severity::high},
             {weak_cipher, "3des-cbc", Severity::medium},
             {weak_cipher, "aes256-ctr", std::nullopt},
             {weak_mac, "hmac-sha1-etm@openssh.com", Severity::medium},
             {weak_mac, "umac-64-etm@openssh.com", Severity::low},
             {weak_mac, "hmac-sha2-512-etm@openssh.com", std::nullopt},
         }) {
        const std::optional<WeakAlgorithm> found = c.table(c.name);
        EXPECT_EQ(found.has_value(), c.severity.has_value()) << c.name;
        if (found && c.severity)
            EXPECT_EQ(found->severity, *c.severity) << c.name;
    }
}

} // namespace
} // namespace orvane
