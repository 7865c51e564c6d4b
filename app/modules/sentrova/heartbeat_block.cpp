#include "app/modules/sentrova/heartbeat_block.h"

#include "app/core/text.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace orvane {

namespace {

// The layout: version byte, checksum (16 bits, little-endian) over monitor, hour and body, then the body: varints
// of the count, the interval and the dictionary, then each heartbeat. A new layout takes a new version; blocks of
// the old one stay readable only while their version is.
constexpr char BLOCK_VERSION = 1;
constexpr qsizetype BLOCK_HEADER_BYTES = 3;

// A heartbeat's first byte: state (2 bits), latency present (1), certificate code (2), message code (3).
constexpr unsigned LATENCY_BIT = 1u << 2;
constexpr unsigned CERT_SHIFT = 3;
constexpr unsigned CERT_NONE = 0, CERT_SAME = 1, CERT_VALUE = 2;
constexpr unsigned MESSAGE_SHIFT = 5;
constexpr unsigned MESSAGE_INLINE = 7; // codes 0 to 6 name the entry; 7: its index less 7 follows as a varint

// A dictionary entry: a message, or one with its check's latency text cut out at `latency_at` (a byte offset).
struct MessageEntry {
    QByteArray text;
    qsizetype latency_at = -1;

    bool operator<(const MessageEntry& other) const
    {
        return std::tie(text, latency_at) < std::tie(other.text, other.latency_at);
    }
};

quint64 zigzag(qint64 value)
{
    return (static_cast<quint64>(value) << 1) ^ static_cast<quint64>(value >> 63);
}

qint64 unzigzag(quint64 value)
{
    return static_cast<qint64>(value >> 1) ^ -static_cast<qint64>(value & 1);
}

void put_varint(QByteArray& out, quint64 value)
{
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

qint64 latency_us_of(double latency_ms)
{
    return std::llround(latency_ms * 1000.0);
}

QByteArray latency_text(qint64 latency_us)
{
    return format_ms(static_cast<double>(latency_us) / 1000.0).toUtf8();
}

MessageEntry entry_of(const Heartbeat& beat)
{
    MessageEntry entry{beat.message.toUtf8()};
    if (beat.latency_ms) {
        const QByteArray number = latency_text(latency_us_of(*beat.latency_ms));
        if (const qsizetype at = entry.text.lastIndexOf(number); at >= 0) {
            entry.text.remove(at, number.size());
            entry.latency_at = at;
        }
    }
    return entry;
}

// Reads the body of a block, every read bounded by its end; the first fault ends the reading with its reason.
class BodyReader final {
public:
    explicit BodyReader(QByteArrayView body) : data_(body) {}

    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }
    bool at_end() const { return position_ == data_.size(); }
    qsizetype left() const { return data_.size() - position_; }

    void fail(const QString& reason)
    {
        if (error_.isEmpty())
            error_ = reason;
    }

    quint64 varint()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (failed() || at_end()) {
                fail(QStringLiteral("it ends inside a number"));
                return 0;
            }
            const auto byte = static_cast<unsigned char>(data_[position_++]);
            if (shift == 63 && byte > 1) {
                fail(QStringLiteral("a number is too large"));
                return 0;
            }
            value |= static_cast<quint64>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        fail(QStringLiteral("a number is too long"));
        return 0;
    }

    // A varint no larger than `limit`.
    quint64 bounded(quint64 limit, const char* what)
    {
        const quint64 value = varint();
        if (!failed() && value > limit)
            fail(QStringLiteral("%1 is out of range").arg(QLatin1String(what)));
        return failed() ? 0 : value;
    }

    // A zigzag varint whose size is at most `limit`.
    qint64 signed_bounded(qint64 limit, const char* what)
    {
        const qint64 value = unzigzag(varint());
        if (!failed() && (value > limit || value < -limit))
            fail(QStringLiteral("%1 is out of range").arg(QLatin1String(what)));
        return failed() ? 0 : value;
    }

    unsigned byte()
    {
        if (failed() || at_end()) {
            fail(QStringLiteral("it ends inside a heartbeat"));
            return 0;
        }
        return static_cast<unsigned char>(data_[position_++]);
    }

    QByteArrayView bytes(quint64 count)
    {
        if (failed() || count > static_cast<quint64>(left())) {
            fail(QStringLiteral("it ends inside a message"));
            return {};
        }
        const QByteArrayView result = data_.sliced(position_, static_cast<qsizetype>(count));
        position_ += static_cast<qsizetype>(count);
        return result;
    }

private:
    QByteArrayView data_;
    qsizetype position_ = 0;
    QString error_;
};

} // namespace

quint16 heartbeat_block_checksum(qint64 monitor_id, qint64 hour, QByteArrayView body)
{
    // The monitor and hour are part of what is checked, so a block under the wrong row is damaged too.
    QByteArray covered(16, '\0');
    qToLittleEndian<qint64>(monitor_id, covered.data());
    qToLittleEndian<qint64>(hour, covered.data() + 8);
    covered.append(body.data(), body.size());
    return qChecksum(covered, Qt::ChecksumIso3309);
}

QByteArray pack_heartbeat_block(const HeartbeatBlock& block)
{
    if (block.interval_ms < 0 || block.interval_ms > HeartbeatBlock::MAX_INTERVAL_MS)
        throw std::invalid_argument("interval out of range");
    const qint64 start = block.hour * HEARTBEAT_HOUR_MS;

    // The dictionary, the most used message first, so that most heartbeats name theirs within their first byte.
    std::map<MessageEntry, std::pair<qsizetype, qsizetype>> uses; // entry: (-count, first use)
    std::vector<MessageEntry> entries;
    entries.reserve(block.beats.size());
    for (const Heartbeat& beat : block.beats) {
        entries.push_back(entry_of(beat));
        auto [it, added] = uses.try_emplace(entries.back(), 0, static_cast<qsizetype>(entries.size()));
        --it->second.first;
    }
    std::vector<std::pair<std::pair<qsizetype, qsizetype>, MessageEntry>> ordered;
    for (const auto& [entry, rank] : uses)
        ordered.emplace_back(rank, entry);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::map<MessageEntry, quint64> index_of;

    QByteArray body;
    put_varint(body, block.beats.size());
    put_varint(body, static_cast<quint64>(block.interval_ms));
    put_varint(body, ordered.size());
    for (const auto& [rank, entry] : ordered) {
        index_of.emplace(entry, index_of.size());
        put_varint(body, static_cast<quint64>(entry.text.size()));
        body.append(entry.text);
        put_varint(body, static_cast<quint64>(entry.latency_at + 1));
    }

    qint64 previous_at = 0;
    qint64 previous_latency = 0;
    std::optional<int> previous_cert;
    for (std::size_t i = 0; i < block.beats.size(); ++i) {
        const Heartbeat& beat = block.beats[i];
        if (beat.checked_at_ms < start || beat.checked_at_ms >= start + HEARTBEAT_HOUR_MS)
            throw std::invalid_argument("heartbeat outside the block's hour");
        if (i > 0 && beat.checked_at_ms < previous_at)
            throw std::invalid_argument("heartbeats out of order");
        std::optional<qint64> latency;
        if (beat.latency_ms) {
            if (!std::isfinite(*beat.latency_ms)
                || std::abs(*beat.latency_ms) > static_cast<double>(HeartbeatBlock::MAX_LATENCY_US) / 1000.0)
                throw std::invalid_argument("latency out of range");
            latency = latency_us_of(*beat.latency_ms);
        }
        unsigned cert = CERT_NONE;
        if (beat.cert_days_left)
            cert = beat.cert_days_left == previous_cert ? CERT_SAME : CERT_VALUE;
        const quint64 message = index_of.at(entries[i]);

        unsigned head = static_cast<unsigned>(beat.state) | (latency ? LATENCY_BIT : 0u) | (cert << CERT_SHIFT)
            | (static_cast<unsigned>(std::min<quint64>(message, MESSAGE_INLINE)) << MESSAGE_SHIFT);
        body.append(static_cast<char>(head));
        if (i == 0)
            put_varint(body, static_cast<quint64>(beat.checked_at_ms - start));
        else
            put_varint(body, zigzag(beat.checked_at_ms - previous_at - block.interval_ms));
        if (latency) {
            put_varint(body, zigzag(*latency - previous_latency));
            previous_latency = *latency;
        }
        if (cert == CERT_VALUE)
            put_varint(body, zigzag(*beat.cert_days_left));
        if (beat.cert_days_left)
            previous_cert = beat.cert_days_left;
        if (message >= MESSAGE_INLINE)
            put_varint(body, message - MESSAGE_INLINE);
        previous_at = beat.checked_at_ms;
    }

    QByteArray blob(BLOCK_HEADER_BYTES, '\0');
    blob[0] = BLOCK_VERSION;
    qToLittleEndian<quint16>(heartbeat_block_checksum(block.monitor_id, block.hour, body), blob.data() + 1);
    blob.append(body);
    return blob;
}

UnpackedBlock unpack_heartbeat_block(QByteArrayView blob, qint64 monitor_id, qint64 hour, BlockMessages messages)
{
    UnpackedBlock result;
    result.block.monitor_id = monitor_id;
    result.block.hour = hour;
    const auto damaged = [&](const QString& reason) {
        result.block.beats.clear();
        result.error = reason;
        return result;
    };
    if (blob.size() < BLOCK_HEADER_BYTES)
        return damaged(QStringLiteral("The block is too short (%1 bytes).").arg(blob.size()));
    if (blob[0] != BLOCK_VERSION)
        return damaged(QStringLiteral("The block has an unknown version (%1).").arg(static_cast<unsigned char>(blob[0])));
    const QByteArrayView body = blob.sliced(BLOCK_HEADER_BYTES);
    if (qFromLittleEndian<quint16>(blob.data() + 1) != heartbeat_block_checksum(monitor_id, hour, body))
        return damaged(QStringLiteral("The block's checksum does not match its contents."));

    BodyReader in(body);
    // Every heartbeat takes at least two bytes and every dictionary entry two, which bounds what is reserved.
    const quint64 count = in.bounded(static_cast<quint64>(in.left() / 2), "the heartbeat count");
    result.block.interval_ms
        = static_cast<qint64>(in.bounded(HeartbeatBlock::MAX_INTERVAL_MS, "the interval"));
    const quint64 entry_count = in.bounded(static_cast<quint64>(in.left() / 2), "the message count");
    std::vector<MessageEntry> entries;
    for (quint64 i = 0; i < entry_count && !in.failed(); ++i) {
        MessageEntry entry;
        entry.text = in.bytes(in.varint()).toByteArray();
        entry.latency_at = static_cast<qsizetype>(in.bounded(static_cast<quint64>(entry.text.size()) + 1, "a message's latency place")) - 1;
        entries.push_back(std::move(entry));
    }

    const qint64 start = hour * HEARTBEAT_HOUR_MS;
    const qint64 step_limit = HEARTBEAT_HOUR_MS + HeartbeatBlock::MAX_INTERVAL_MS;
    qint64 previous_at = start;
    qint64 latency_us = 0;
    std::optional<int> previous_cert;
    result.block.beats.reserve(static_cast<std::size_t>(count));
    for (quint64 i = 0; i < count && !in.failed(); ++i) {
        const unsigned head = in.byte();
        Heartbeat beat;
        beat.monitor_id = monitor_id;
        if ((head & 3u) > static_cast<unsigned>(HeartbeatState::warning))
            in.fail(QStringLiteral("a heartbeat has an unknown state"));
        beat.state = static_cast<HeartbeatState>(head & 3u);
        if (i == 0)
            beat.checked_at_ms = start + static_cast<qint64>(in.bounded(HEARTBEAT_HOUR_MS - 1, "a time"));
        else
            beat.checked_at_ms = previous_at + result.block.interval_ms + in.signed_bounded(step_limit, "a time");
        if (!in.failed() && (beat.checked_at_ms < previous_at || beat.checked_at_ms >= start + HEARTBEAT_HOUR_MS))
            in.fail(QStringLiteral("a time is outside the block's hour or out of order"));
        previous_at = beat.checked_at_ms;
        if (head & LATENCY_BIT) {
            latency_us += in.signed_bounded(2 * HeartbeatBlock::MAX_LATENCY_US, "a latency");
            if (std::abs(latency_us) > HeartbeatBlock::MAX_LATENCY_US)
                in.fail(QStringLiteral("a latency is out of range"));
            beat.latency_ms = static_cast<double>(latency_us) / 1000.0;
        }
        switch ((head >> CERT_SHIFT) & 3u) {
        case CERT_NONE:
            break;
        case CERT_SAME:
            if (!previous_cert)
                in.fail(QStringLiteral("a certificate repeats none before it"));
            beat.cert_days_left = previous_cert;
            break;
        case CERT_VALUE:
            beat.cert_days_left
                = static_cast<int>(in.signed_bounded(std::numeric_limits<int>::max(), "certificate days"));
            break;
        default:
            in.fail(QStringLiteral("a heartbeat has an unknown certificate code"));
        }
        previous_cert = beat.cert_days_left ? beat.cert_days_left : previous_cert;
        quint64 message = head >> MESSAGE_SHIFT;
        if (message == MESSAGE_INLINE)
            message += in.varint();
        if (in.failed())
            break;
        if (message >= entries.size()) {
            in.fail(QStringLiteral("a heartbeat names a message the block does not hold"));
            break;
        }
        const MessageEntry& entry = entries[static_cast<std::size_t>(message)];
        if (entry.latency_at >= 0 && !beat.latency_ms) {
            in.fail(QStringLiteral("a message needs a latency its heartbeat lacks"));
            break;
        }
        if (messages == BlockMessages::kept) {
            QByteArray text = entry.text;
            if (entry.latency_at >= 0)
                text.insert(entry.latency_at, latency_text(latency_us));
            beat.message = QString::fromUtf8(text);
        }
        result.block.beats.push_back(std::move(beat));
    }
    if (!in.failed() && !in.at_end())
        in.fail(QStringLiteral("bytes follow its last heartbeat"));
    if (in.failed())
        return damaged(QStringLiteral("The block is damaged: %1.").arg(in.error()));
    return result;
}

} // namespace orvane
