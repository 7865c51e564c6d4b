// The title extractor: whatever the body, the title is valid UTF-16 (so valid UTF-8 once encoded), at most 100
// characters, blanks collapsed; the lenient UTF-8 decoder agrees with Qt's on valid UTF-8.

#include "app/core/text.h"
#include "app/modules/pagethrum/html_title.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>

namespace {

// Counts characters; fails on a surrogate without its partner.
bool is_well_formed(const QString& text, qsizetype& characters)
{
    characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++characters) {
        if (text.at(i).isLowSurrogate())
            return false;
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString decoded = decode_utf8_dropping_invalid(body);
    qsizetype characters = 0;
    FUZZ_CHECK(is_well_formed(decoded, characters));
    FUZZ_CHECK(decode_utf8_dropping_invalid(decoded.toUtf8()) == decoded);
    QStringDecoder strict(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString reference = strict.decode(body);
    if (!strict.hasError())
        FUZZ_CHECK(decoded == reference);

    const QString title = extract_title(body);
    FUZZ_CHECK(!title.isEmpty());
    FUZZ_CHECK(is_well_formed(title, characters));
    FUZZ_CHECK(characters <= 100);
    // Trimmed with inner blanks collapsed; the cut at 100 characters may leave one blank at the end.
    FUZZ_CHECK(!title.front().isSpace() && title.simplified() == title.trimmed());
    FUZZ_CHECK(characters == 100 || !title.back().isSpace());
    return 0;
}
