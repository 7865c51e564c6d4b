#include "app/modules/sentrova/heartbeat_block.h"

#include "app/core/text.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>

namespace orvane {
namespace {

constexpr qint64 MONITOR = 7;
constexpr qint64 HOUR = 500'000; // 2027
constexpr qint64 START = HOUR * HEARTBEAT_HOUR_MS;

Heartbeat beat(qint64 at_ms, HeartbeatState state, std::optional<double> latency_ms, QString message)
{
    Heartbeat heartbeat;
    heartbeat.monitor_id = MONITOR;
    heartbeat.checked_at_ms = at_ms;
    heartbeat.state = state;
    heartbeat.latency_ms = latency_ms;
    heartbeat.message = std::move(message);
    return heartbeat;
}

// A port check's heartbeat as the checker writes it: latency to the microsecond, its text in the message.
Heartbeat port_up(qint64 at_ms, qint64 latency_us)
{
    const double ms = static_cast<double>(latency_us) / 1000.0;
    return beat(at_ms, HeartbeatState::up, ms, QStringLiteral("Port 20000 open in %1 ms").arg(format_ms(ms)));
}

HeartbeatBlock block_of(std::vector<Heartbeat> beats, qint64 interval_ms = 60'000)
{
    return {MONITOR, HOUR, interval_ms, std::move(beats)};
}

// A body (the bytes after version and checksum) sealed as a block of MONITOR and HOUR.
QByteArray sealed(const QByteArray& body)
{
    QByteArray blob(3, '\0');
    blob[0] = 1;
    qToLittleEndian<quint16>(heartbeat_block_checksum(MONITOR, HOUR, body), blob.data() + 1);
    return blob + body;
}

struct Shape {
    const char* name;
    std::function<HeartbeatBlock()> make;
    double max_bytes_per_beat = 1e9; // what a well-packed block of this shape costs at most
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {
        {"empty", [] { return block_of({}); }},
        {"one at the hour's first millisecond", [] { return block_of({port_up(START, 210)}); }},
        {"one at the hour's last millisecond",
            [] { return block_of({beat(START + HEARTBEAT_HOUR_MS - 1, HeartbeatState::down, {}, QString())}); }},
        {"on time every minute, latency noise",
            [] {
                std::mt19937 random(1);
                std::vector<Heartbeat> beats;
                for (qint64 at = START + 1234; at < START + HEARTBEAT_HOUR_MS; at += 60'000)
                    beats.push_back(port_up(at, 150 + random() % 200));
                return block_of(beats);
            },
            5.0},
        {"late and jittered checks, two in the same millisecond",
            [] {
                std::mt19937 random(2);
                std::vector<Heartbeat> beats;
                for (qint64 at = START; at < START + HEARTBEAT_HOUR_MS - 20'000; at += 10'000 + random() % 9000)
                    beats.push_back(port_up(at, 1000 + random() % 5000));
                const Heartbeat twin = beats[3];
                beats.insert(beats.begin() + 3, twin);
                beats[3].message = QStringLiteral("Check stopped");
                beats[3].latency_ms.reset();
                return block_of(beats, 10'000);
            },
            7.0},
        {"outage with retries and recovery",
            [] {
                std::vector<Heartbeat> beats;
                for (int i = 0; i < 60; ++i) {
                    const qint64 at = START + i * 60'000 + i % 3;
                    if (i >= 20 && i < 40)
                        beats.push_back(beat(at, i < 22 ? HeartbeatState::up : HeartbeatState::down, {},
                            QStringLiteral("Port 20000 closed or not answering")));
                    else
                        beats.push_back(port_up(at, 300 + i));
                }
                return block_of(beats);
            },
            5.0},
        {"web checks: warnings, certificate days that change, expire and vanish",
            [] {
                std::vector<Heartbeat> beats;
                const std::optional<int> days[] = {12, 12, 11, std::nullopt, 11, 0, -1, -400, -400, 3650};
                for (int i = 0; i < 10; ++i) {
                    Heartbeat web = beat(START + i * 300'000, i % 2 ? HeartbeatState::warning : HeartbeatState::up,
                        15.25 + i, QStringLiteral("TLS Warning (HTTP 200): certificate not trusted"));
                    web.cert_days_left = days[i];
                    beats.push_back(web);
                }
                return block_of(beats, 300'000);
            }},
        {"many distinct messages, texts that are not ASCII, an empty one",
            [] {
                std::vector<Heartbeat> beats;
                for (int i = 0; i < 300; ++i)
                    beats.push_back(beat(START + i * 11'000, HeartbeatState::down, {},
                        QStringLiteral("Fehler Nr. %1: Zeitüberschreitung – 接続").arg(i % 150)));
                beats.push_back(beat(START + 300 * 11'000, HeartbeatState::up, 1.0, QString()));
                return block_of(beats, 11'000);
            }},
        {"latency text inside the message more than once, or only by chance",
            [] {
                return block_of({beat(START, HeartbeatState::up, 0.2, QStringLiteral("0.2 then 0.2 ms")),
                    beat(START + 1, HeartbeatState::up, 200.0, QStringLiteral("Online (HTTP 200)")),
                    beat(START + 2, HeartbeatState::up, 0.0, QStringLiteral("Reply in 0.0 ms")),
                    beat(START + 3, HeartbeatState::up, 1.005, QStringLiteral("Reply in 1.0 ms"))});
            }},
        {"huge, zero, negative and sub-millisecond latencies",
            [] {
                const double max_ms = static_cast<double>(HeartbeatBlock::MAX_LATENCY_US) / 1000.0;
                return block_of({port_up(START, 0), beat(START + 5, HeartbeatState::up, max_ms, QStringLiteral("x")),
                    beat(START + 6, HeartbeatState::up, -max_ms, QStringLiteral("y")), port_up(START + 7, 1),
                    beat(START + 8, HeartbeatState::up, 10'000.0, QStringLiteral("slow")), port_up(START + 9, 999)});
            }},
        {"interval of none and of a day", [] { return block_of({port_up(START, 5), port_up(START + 9, 6)}, 0); }},
        {"interval of a day",
            [] { return block_of({port_up(START + 10, 5), port_up(START + 3'599'999, 6)}, 86'400'000); }},
    };
    return all;
}

TEST(HeartbeatBlock, EveryShapeComesBackExactlyAndSmall)
{
    for (const Shape& shape : shapes()) {
        const HeartbeatBlock block = shape.make();
        const QByteArray blob = pack_heartbeat_block(block);
        const UnpackedBlock back = unpack_heartbeat_block(blob, MONITOR, HOUR);
        ASSERT_EQ(back.error, QString()) << shape.name;
        EXPECT_EQ(back.block.interval_ms, block.interval_ms) << shape.name;
        ASSERT_EQ(back.block.beats.size(), block.beats.size()) << shape.name;
        for (std::size_t i = 0; i < block.beats.size(); ++i) {
            EXPECT_EQ(back.block.beats[i], block.beats[i]) << shape.name << " heartbeat " << i << ": "
                                                           << back.block.beats[i].message.toStdString();
        }
        // Without the messages, everything else comes back the same.
        const UnpackedBlock bare = unpack_heartbeat_block(blob, MONITOR, HOUR, BlockMessages::skipped);
        ASSERT_EQ(bare.block.beats.size(), block.beats.size()) << shape.name;
        for (std::size_t i = 0; i < block.beats.size(); ++i) {
            Heartbeat expected = block.beats[i];
            expected.message.clear();
            EXPECT_EQ(bare.block.beats[i], expected) << shape.name << " heartbeat " << i;
        }
        if (!block.beats.empty()) {
            EXPECT_LE(static_cast<double>(blob.size()) / static_cast<double>(block.beats.size()), shape.max_bytes_per_beat)
                << shape.name << ": " << blob.size() << " bytes";
        }
    }
}

TEST(HeartbeatBlock, RefusesWhatItCannotKeepExactly)
{
    struct Case {
        const char* what;
        HeartbeatBlock block;
    };
    const Case cases[] = {
        {"before the hour", block_of({port_up(START - 1, 5)})},
        {"after the hour", block_of({port_up(START + HEARTBEAT_HOUR_MS, 5)})},
        {"out of order", block_of({port_up(START + 10, 5), port_up(START + 9, 5)})},
        {"latency beyond the range", block_of({beat(START, HeartbeatState::up, 2e12, QString())})},
        {"latency not a number", block_of({beat(START, HeartbeatState::up, std::nan(""), QString())})},
        {"negative interval", block_of({port_up(START, 5)}, -1)},
        {"interval over a week", block_of({port_up(START, 5)}, HeartbeatBlock::MAX_INTERVAL_MS + 1)},
    };
    for (const Case& c : cases)
        EXPECT_THROW(pack_heartbeat_block(c.block), std::invalid_argument) << c.what;
}

TEST(HeartbeatBlock, EveryCutAndEveryFlippedBitIsDamage)
{
    const HeartbeatBlock block = shapes()[4].make(); // jittered: every field in use
    const QByteArray blob = pack_heartbeat_block(block);
    for (qsizetype size = 0; size < blob.size(); ++size) {
        for (const BlockMessages messages : {BlockMessages::kept, BlockMessages::skipped})
            EXPECT_NE(unpack_heartbeat_block(QByteArrayView(blob).first(size), MONITOR, HOUR, messages).error, QString())
                << size;
    }
    for (qsizetype bit = 0; bit < blob.size() * 8; ++bit) {
        QByteArray flipped = blob;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        const UnpackedBlock back = unpack_heartbeat_block(flipped, MONITOR, HOUR);
        EXPECT_NE(back.error, QString()) << "bit " << bit;
        EXPECT_TRUE(back.block.beats.empty());
    }
    EXPECT_EQ(unpack_heartbeat_block(blob + QByteArray(1, '\0'), MONITOR, HOUR).error,
        QStringLiteral("The block's checksum does not match its contents."));
    // Stored under another monitor or hour.
    EXPECT_NE(unpack_heartbeat_block(blob, MONITOR + 1, HOUR).error, QString());
    EXPECT_NE(unpack_heartbeat_block(blob, MONITOR, HOUR - 1).error, QString());
    QByteArray later = blob;
    later[0] = 2;
    EXPECT_EQ(unpack_heartbeat_block(later, MONITOR, HOUR).error, QStringLiteral("The block has an unknown version (2)."));
}

TEST(HeartbeatBlock, BodiesThatPassTheChecksumButMakeNoSenseAreRefusedWithTheirReason)
{
    // Body: count, interval, dictionary (count, then length, bytes, latency place + 1), then per heartbeat the
    // head byte (state | latency 4 | certificate << 3 | message << 5), time, latency, certificate, message.
    struct Case {
        const char* what;
        QByteArray body;
        const char* reason;
    };
    const Case cases[] = {
        {"empty body", QByteArray(), "it ends inside a number"},
        {"more heartbeats than bytes", QByteArray("\x7f\x00\x00", 3), "the heartbeat count is out of range"},
        {"interval over a week", QByteArray("\x00\xff\xff\xff\xff\x0f\x00", 7), "the interval is out of range"},
        {"message longer than the block", QByteArray("\x00\x00\x01\x09" "ab\x00", 7), "it ends inside a message"},
        {"latency place beyond its text", QByteArray("\x00\x00\x01\x02" "ab\x04", 7),
            "a message's latency place is out of range"},
        {"varint of eleven bytes", QByteArray("\x00\x00\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 13),
            "a number is too large"},
        {"unknown state", QByteArray("\x01\x00\x01\x00\x00\x03\x00", 7), "a heartbeat has an unknown state"},
        {"first time past the hour", QByteArray("\x01\x00\x01\x00\x00\x00\x80\xdd\xdb\x01", 10), "a time is out of range"},
        {"second time before the first", QByteArray("\x02\x00\x01\x00\x00\x00\x0a\x00\x03", 9),
            "a time is outside the block's hour or out of order"},
        {"message the dictionary lacks", QByteArray("\x01\x00\x01\x00\x00\x20\x00", 7),
            "a heartbeat names a message the block does not hold"},
        {"latency text without a latency", QByteArray("\x01\x00\x01\x00\x01\x00\x00", 7),
            "a message needs a latency its heartbeat lacks"},
        {"certificate that repeats none", QByteArray("\x01\x00\x01\x00\x00\x08\x00", 7),
            "a certificate repeats none before it"},
        {"unknown certificate code", QByteArray("\x01\x00\x01\x00\x00\x18\x00", 7),
            "a heartbeat has an unknown certificate code"},
        {"bytes after the last heartbeat", QByteArray("\x01\x00\x01\x00\x00\x00\x00\x00", 8),
            "bytes follow its last heartbeat"},
        {"fewer heartbeats than counted", QByteArray("\x02\x00\x01\x00\x00\x00\x00", 7),
            "it ends inside a heartbeat"},
    };
    for (const Case& c : cases) {
        const UnpackedBlock back = unpack_heartbeat_block(sealed(c.body), MONITOR, HOUR);
        EXPECT_EQ(back.error.toStdString(), "The block is damaged: " + std::string(c.reason) + ".") << c.what;
        EXPECT_TRUE(back.block.beats.empty()) << c.what;
    }
    // The smallest whole block: one heartbeat, down, at the hour's start, with the empty message.
    const UnpackedBlock whole = unpack_heartbeat_block(sealed(QByteArray("\x01\x00\x01\x00\x00\x01\x00", 7)), MONITOR, HOUR);
    ASSERT_EQ(whole.error, QString());
    ASSERT_EQ(whole.block.beats.size(), 1u);
    EXPECT_EQ(whole.block.beats[0], beat(START, HeartbeatState::down, {}, QString()));
}

} // namespace
} // namespace orvane
