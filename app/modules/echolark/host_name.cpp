#include "app/modules/echolark/host_name.h"

#include <QString>
#include <QStringDecoder>

namespace orvane {

namespace {

// The longest name a DNS message can carry, written with dots and no trailing dot.
constexpr qsizetype MAX_HOST_NAME_BYTES = 253;

} // namespace

bool is_acceptable_host_name(QByteArrayView utf8_name)
{
    if (utf8_name.isEmpty() || utf8_name.size() > MAX_HOST_NAME_BYTES)
        return false;
    if (utf8_name.front() == '.' || utf8_name.back() == '.' || utf8_name.contains("..") || utf8_name.contains('\\'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(utf8_name);
    if (decoder.hasError())
        return false;
    // C0, DEL and C1 controls (NUL among them), and the invisible format characters that could disguise a name
    // (bidirectional overrides, zero-width joiners, a byte-order mark).
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

} // namespace orvane
