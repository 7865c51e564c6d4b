// The heartbeat block decoder: any bytes, as a whole block and as a body with a matching checksum (so that the
// fuzzer reaches past the checksum), either decode into heartbeats of the block's hour in order, which pack and
// unpack again to the same, or give a reason and no heartbeats.

#include "app/modules/sentrova/heartbeat_block.h"
#include "tests/fuzz/fuzz_check.h"

#include <QtEndian>

#include <cstddef>
#include <cstdint>

namespace {

constexpr qint64 MONITOR = 3;
constexpr qint64 HOUR = 490'000;

void check_block(QByteArrayView blob)
{
    using namespace orvane;
    const UnpackedBlock unpacked = unpack_heartbeat_block(blob, MONITOR, HOUR);
    if (!unpacked.error.isEmpty()) {
        FUZZ_CHECK(unpacked.block.beats.empty());
        return;
    }
    qint64 previous = HOUR * HEARTBEAT_HOUR_MS;
    for (const Heartbeat& beat : unpacked.block.beats) {
        FUZZ_CHECK(beat.monitor_id == MONITOR);
        FUZZ_CHECK(beat.checked_at_ms >= previous && beat.checked_at_ms < (HOUR + 1) * HEARTBEAT_HOUR_MS);
        previous = beat.checked_at_ms;
    }
    const UnpackedBlock again = unpack_heartbeat_block(pack_heartbeat_block(unpacked.block), MONITOR, HOUR);
    FUZZ_CHECK(again.error.isEmpty());
    FUZZ_CHECK(again.block.interval_ms == unpacked.block.interval_ms);
    FUZZ_CHECK(again.block.beats == unpacked.block.beats);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    check_block(input);
    QByteArray sealed(3, '\0');
    sealed[0] = 1;
    qToLittleEndian<quint16>(orvane::heartbeat_block_checksum(MONITOR, HOUR, input), sealed.data() + 1);
    sealed.append(input.data(), input.size());
    check_block(sealed);
    return 0;
}
