// The URL splitter and validator: a URL the validator lets through splits into an http(s) scheme, a host and a
// port the checker can use, and stripping the credentials of a good URL changes neither the host nor the port.

#include "app/modules/pagethrum/url_parts.h"
#include "tests/fuzz/fuzz_check.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace {

std::optional<orvane::UrlParts> split_or_nothing(const QString& url)
{
    try {
        return orvane::split_url(url);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const QString url = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<UrlParts> parts = split_or_nothing(url);
    if (parts) {
        FUZZ_CHECK(parts->scheme == parts->scheme.toLower() && parts->host == parts->host.toLower());
        FUZZ_CHECK(!parts->port || (*parts->port >= 0 && *parts->port <= 65535));
    }

    if (validate_url(url).isEmpty()) {
        FUZZ_CHECK(parts.has_value());
        FUZZ_CHECK(parts->scheme == QLatin1String("http") || parts->scheme == QLatin1String("https"));
        FUZZ_CHECK(!parts->host.isEmpty());
        FUZZ_CHECK(parts->effective_port() >= 1 && parts->effective_port() <= 65535);
    }

    // Credentials are stripped from URLs that passed validation, so a refused URL may become a good one (a
    // control character only in its password); a good one must stay good and keep its target.
    const QString stripped = strip_url_credentials(url);
    FUZZ_CHECK(strip_url_credentials(stripped) == stripped);
    if (validate_url(url).isEmpty())
        FUZZ_CHECK(validate_url(stripped).isEmpty());
    const std::optional<UrlParts> stripped_parts = split_or_nothing(stripped);
    if (parts) {
        FUZZ_CHECK(stripped_parts.has_value());
        FUZZ_CHECK(stripped_parts->scheme == parts->scheme && stripped_parts->host == parts->host);
        FUZZ_CHECK(stripped_parts->port == parts->port);
    }
    if (parts && is_ip_literal(parts->host))
        FUZZ_CHECK(!parts->host.contains(QLatin1Char('[')) && !parts->host.contains(QChar(u'\0')));
    return 0;
}
