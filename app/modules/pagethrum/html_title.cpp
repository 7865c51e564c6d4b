#include "app/modules/pagethrum/html_title.h"

#include "app/core/text.h"

#include <QRegularExpression>

namespace orvane {

namespace {

constexpr int TITLE_MAX_CHARACTERS = 100;

// Decodes one well-formed sequence at `at` (no overlong forms, surrogates or values past U+10FFFF).
// Returns its length, or 0 when the bytes there are no valid sequence.
int decode_sequence(const QByteArray& bytes, qsizetype at, char32_t& code_point)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code_point = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decode_utf8_dropping_invalid(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        char32_t code_point = 0;
        const int length = decode_sequence(bytes, at, code_point);
        if (length == 0) {
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(code_point)) {
            text.append(QChar(QChar::highSurrogate(code_point)));
            text.append(QChar(QChar::lowSurrogate(code_point)));
        } else {
            text.append(QChar(static_cast<char16_t>(code_point)));
        }
        at += length;
    }
    return text;
}

QString extract_title(const QByteArray& body)
{
    static const QRegularExpression title_pattern(
        QStringLiteral("<title[^>]*>(.*?)</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (body.isEmpty())
        return DASH;
    const QRegularExpressionMatch match = title_pattern.match(decode_utf8_dropping_invalid(body));
    if (!match.hasMatch())
        return DASH;
    const QString collapsed = match.captured(1).simplified();
    // Cut by characters, not UTF-16 units, so a character outside the BMP is never split.
    qsizetype end = 0;
    for (int kept = 0; kept < TITLE_MAX_CHARACTERS && end < collapsed.size(); ++kept)
        end += (collapsed.at(end).isHighSurrogate() && end + 1 < collapsed.size()) ? 2 : 1;
    const QString title = collapsed.left(end);
    return title.isEmpty() ? DASH : title;
}

} // namespace orvane
