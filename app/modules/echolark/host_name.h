#pragma once

#include <QByteArrayView>

namespace orvane {

// Whether a name that a host gave for itself (NetBIOS, mDNS or DNS) is fit to show and store: 1 to 253 bytes of
// valid UTF-8 with no control or format character, no empty label (no leading, trailing or doubled dot) and no
// backslash. c-ares writes a byte it cannot print as \DDD and a dot inside a label as \., so a backslash means the
// wire name was not a plain host name; such names are refused rather than shown escaped.
bool is_acceptable_host_name(QByteArrayView utf8_name);

} // namespace orvane
