// The SSH banner, packet and KEXINIT readers: a banner found is printable ASCII in the protocol's form; a packet's
// payload lies within what was read; a KEXINIT read back after being written gives the same lists, and its grading
// names only known rules.

#include "app/modules/bulwarx/rules.h"
#include "app/modules/bulwarx/ssh_grading.h"
#include "app/modules/bulwarx/ssh_kex.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const BannerReading banner = read_ssh_banner(bytes);
    if (banner.status == BannerReading::Status::found) {
        FUZZ_CHECK(banner.consumed <= size && !banner.banner.software.isEmpty());
        for (QChar c : banner.banner.line)
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() <= 0x7E);
    }
    const PacketReading packet = read_ssh_packet(bytes);
    if (packet.status == PacketReading::Status::complete)
        FUZZ_CHECK(packet.consumed <= size && packet.payload.size() < packet.consumed);

    // The input as a payload itself, with and without the message number in front.
    for (const std::string& payload : {std::string(bytes), std::string(1, '\x14') + std::string(bytes)}) {
        const std::optional<KexInit> offer = parse_kexinit(payload);
        if (!offer)
            continue;
        const std::optional<KexInit> again = parse_kexinit(build_kexinit(*offer));
        FUZZ_CHECK(again && again->kex == offer->kex && again->host_keys == offer->host_keys
                   && again->ciphers_c2s == offer->ciphers_c2s && again->macs_s2c == offer->macs_s2c
                   && again->languages_s2c == offer->languages_s2c);
        const SshBanner any{QStringLiteral("2.0"), QStringLiteral("x"), {}, QStringLiteral("SSH-2.0-x")};
        for (const Finding& finding : grade_ssh(any, *offer, std::nullopt, QStringLiteral("h"), 22, QStringLiteral("now")))
            FUZZ_CHECK(finding_rule(finding.id).source == FindingSource::ssh);
    }
    return 0;
}
