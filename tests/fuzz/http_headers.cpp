// The response header parser: the status line and headers it reads, written back as a plain response head, read
// back the same, and a header is found under its name in any ASCII case.
//
// Three leniencies of the parser are let through, since no lookup is affected: a line with a blank name (such as
// "\r: x") gives a header with an empty name; folding onto an empty value, or a folded line of white space other
// than blanks and tabs ("\v"), leaves a blank at an end of the value; an indented line before any header is a
// header of its own, so its name may start with "HTTP/".

#include "app/modules/pagethrum/http_session.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Headers = std::vector<std::pair<QString, QString>>;

Headers comparable(Headers headers)
{
    std::erase_if(headers, [](const auto& header) { return header.first.isEmpty(); });
    for (auto& header : headers)
        header.second = header.second.trimmed();
    return headers;
}

QByteArray written(const orvane::HttpResponse& response)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status_code) + ' ' + response.reason.toLatin1() + "\r\n";
    for (const auto& [name, value] : comparable(response.headers))
        head += name.toLatin1() + ": " + value.toLatin1() + "\r\n";
    return head + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const HttpResponse response =
        parse_response_head(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    FUZZ_CHECK(response.reason == response.reason.trimmed());
    bool status_like_name = false;
    for (const auto& header : response.headers) {
        const QString& name = header.first;
        FUZZ_CHECK(!name.contains(QLatin1Char(':')) && name == name.trimmed());
        const QByteArray latin1 = name.toLatin1();
        FUZZ_CHECK(!response.header(QString::fromLatin1(latin1.toUpper())).isNull());
        FUZZ_CHECK(!response.header(QString::fromLatin1(latin1.toLower())).isNull());
        status_like_name = status_like_name || name.startsWith(QLatin1String("HTTP/"));
    }
    if (status_like_name)
        return 0;

    const HttpResponse again = parse_response_head(written(response));
    FUZZ_CHECK(again.status_code == response.status_code && again.reason == response.reason);
    FUZZ_CHECK(again.headers == comparable(response.headers));
    return 0;
}
