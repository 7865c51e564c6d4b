#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

// Bytes as UTF-8 with every sequence that is not valid UTF-8 dropped (a character cut at the end included).
QString decode_utf8_dropping_invalid(const QByteArray& bytes);

// The page title from the first bytes of an HTML body: the first <title> element's text, blanks collapsed,
// cut to 100 characters; the dash placeholder when there is none or it is blank. Entities stay as written.
QString extract_title(const QByteArray& body);

} // namespace orvane
