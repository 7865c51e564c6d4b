// The response header parser: the status line and headers it reads, written back as a plain response head, read
// back the same, and a header is found under its name in any case.

#include "app/modules/pagethrum/http_session.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray written(const orvane::HttpResponse& response)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status_code) + ' ' + response.reason.toLatin1() + "\r\n";
    for (const auto& [name, value] : response.headers)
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
    for (const auto& [name, value] : response.headers) {
        FUZZ_CHECK(!name.contains(QLatin1Char(':')));
        FUZZ_CHECK(value == value.trimmed());
        const QByteArray latin1 = name.toLatin1();
        FUZZ_CHECK(!response.header(QString::fromLatin1(latin1.toUpper())).isNull());
        FUZZ_CHECK(!response.header(QString::fromLatin1(latin1.toLower())).isNull());
    }

    const HttpResponse again = parse_response_head(written(response));
    FUZZ_CHECK(again.status_code == response.status_code && again.reason == response.reason);
    FUZZ_CHECK(again.headers == response.headers);
    return 0;
}
