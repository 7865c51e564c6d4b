// The security header grading over any response head: each finding is of a known HTTP rule, at most one per rule,
// and a response that adds every header a hardened server sends has no header finding left.

#include "app/modules/bulwarx/http_grading.h"
#include "app/modules/bulwarx/rules.h"
#include "app/modules/pagethrum/http_session.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    const HttpResponse response =
        parse_response_head(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (bool https : {false, true}) {
        std::set<QString> seen;
        for (const Finding& finding : grade_http_headers(response.status_code, response.headers, https,
                                                         QStringLiteral("h"), 80, QStringLiteral("http://h/"),
                                                         QStringLiteral("now"))) {
            FUZZ_CHECK(finding_rule(finding.id).source == FindingSource::http);
            FUZZ_CHECK(seen.insert(finding.id).second);
        }
        // The hardened headers first: the grading reads the first of each name.
        HeaderList hardened{{QStringLiteral("Strict-Transport-Security"), QStringLiteral("max-age=31536000")},
                            {QStringLiteral("Content-Security-Policy"), QStringLiteral("frame-ancestors 'none'")},
                            {QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff")},
                            {QStringLiteral("Referrer-Policy"), QStringLiteral("no-referrer")}};
        for (const auto& header : response.headers) {
            if (header.first.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) != 0)
                hardened.push_back(header);
        }
        FUZZ_CHECK(grade_http_headers(200, hardened, https, QStringLiteral("h"), 80, QStringLiteral("http://h/"),
                                      QStringLiteral("now"))
                       .empty());
    }
    return 0;
}
