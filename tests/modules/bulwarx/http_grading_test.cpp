#include "app/modules/bulwarx/http_grading.h"
#include "tests/support/finding_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane {
namespace {

HeaderList hardened()
{
    return {{QStringLiteral("Strict-Transport-Security"), QStringLiteral("max-age=31536000; includeSubDomains")},
            {QStringLiteral("Content-Security-Policy"), QStringLiteral("default-src 'self'; frame-ancestors 'none'")},
            {QStringLiteral("x-content-type-options"), QStringLiteral("nosniff")},
            {QStringLiteral("Referrer-Policy"), QStringLiteral("no-referrer")},
            {QStringLiteral("Set-Cookie"), QStringLiteral("session=abc; Secure; HttpOnly; SameSite=Lax")}};
}

std::vector<std::string> grade(long status, const HeaderList& headers, bool https)
{
    return test::sorted_finding_ids(grade_http_headers(status, headers, https, QStringLiteral("10.0.0.2"), 443,
                                                       QStringLiteral("https://10.0.0.2:443/"), QStringLiteral("now")));
}

TEST(HttpGradingTest, HeaderSets)
{
    const auto without = [](const QString& name) {
        HeaderList headers = hardened();
        std::erase_if(headers, [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
        return headers;
    };
    const auto with = [](HeaderList headers, const QString& name, const QString& value) {
        headers.push_back({name, value});
        return headers;
    };
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        long status;
        HeaderList headers;
        bool https;
        V expected;
    };
    for (const Case& c : std::vector<Case>{
             {"hardened", 200, hardened(), true, {}},
             {"nothing over https", 200, {}, true,
              {"http-no-csp", "http-no-frame-protection", "http-no-hsts", "http-no-nosniff", "http-no-referrer-policy"}},
             {"nothing over http: no HSTS asked", 200, {}, false,
              {"http-no-csp", "http-no-frame-protection", "http-no-nosniff", "http-no-referrer-policy"}},
             {"short HSTS", 200, with(without("Strict-Transport-Security"), "Strict-Transport-Security", "max-age=600"), true,
              {"http-short-hsts"}},
             {"unreadable HSTS", 200, with(without("Strict-Transport-Security"), "Strict-Transport-Security", "max-age=abc"),
              true, {"http-no-hsts"}},
             {"HSTS max-age twice", 200,
              with(without("Strict-Transport-Security"), "Strict-Transport-Security", "max-age=31536000; max-age=1"), true,
              {"http-no-hsts"}},
             {"X-Frame-Options instead of frame-ancestors", 200,
              with(with(without("Content-Security-Policy"), "Content-Security-Policy", "default-src 'self'"),
                   "X-Frame-Options", "SAMEORIGIN"),
              true, {}},
             {"ALLOW-FROM is no protection", 200,
              with(with(without("Content-Security-Policy"), "Content-Security-Policy", "default-src 'self'"),
                   "X-Frame-Options", "ALLOW-FROM https://x"),
              true, {"http-no-frame-protection"}},
             {"nosniff misspelt", 200, with(without("x-content-type-options"), "X-Content-Type-Options", "no-sniff"), true,
              {"http-no-nosniff"}},
             {"unsafe referrer policy", 200, with(without("Referrer-Policy"), "Referrer-Policy", "unsafe-url"), true,
              {"http-no-referrer-policy"}},
             {"a redirect: cookies and HSTS only", 301, {{QStringLiteral("Set-Cookie"), QStringLiteral("id=1")}}, true,
              {"cookie-no-httponly", "cookie-no-samesite", "cookie-no-secure", "http-no-hsts"}},
             {"plain cookie over http: Secure not asked", 302, {{QStringLiteral("Set-Cookie"), QStringLiteral("id=1; HttpOnly; SameSite=Strict")}},
              false, {}},
             {"SameSite=None needs Secure", 200, with(hardened(), "Set-Cookie", "track=1; HttpOnly; SameSite=None"), true,
              {"cookie-no-samesite", "cookie-no-secure"}},
         }) {
        EXPECT_EQ(grade(c.status, c.headers, c.https), c.expected) << c.name;
    }
}

TEST(HttpGradingTest, CookieEvidenceNamesTheCookies)
{
    HeaderList headers;
    for (int i = 0; i < 12; ++i)
        headers.push_back({QStringLiteral("set-cookie"), QStringLiteral("c%1=v; Secure; SameSite=Lax").arg(i)});
    const std::vector<Finding> findings = grade_http_headers(302, headers, true, QStringLiteral("h"), 8443,
                                                             QStringLiteral("https://h:8443/"), QStringLiteral("now"));
    const auto found = std::find_if(findings.begin(), findings.end(),
                                    [](const Finding& f) { return f.id == QLatin1String("cookie-no-httponly"); });
    ASSERT_NE(found, findings.end());
    EXPECT_TRUE(found->evidence.contains(QLatin1String("c0, c1"))) << found->evidence.toStdString();
    EXPECT_TRUE(found->evidence.contains(QLatin1String("and 2 more"))) << found->evidence.toStdString();
    EXPECT_EQ(found->port, 8443);
}

TEST(HttpGradingTest, SetCookieAndHstsValues)
{
    struct CookieCase {
        const char* value;
        std::optional<std::string> name;
        bool secure;
        bool http_only;
        std::optional<std::string> same_site;
    };
    for (const CookieCase& c : std::vector<CookieCase>{
             {"sid=1; Path=/; secure; HTTPONLY; samesite=strict", "sid", true, true, "strict"},
             {"a=b=c; Expires=Wed, 21 Oct 2026 07:28:00 GMT", "a", false, false, std::nullopt},
             {"  x = 1 ;Secure", "x", true, false, std::nullopt},
             {"SameSite=Lax", "SameSite", false, false, std::nullopt},
             {"=nameless; Secure", std::nullopt, false, false, std::nullopt},
             {"novalue", std::nullopt, false, false, std::nullopt},
             {"", std::nullopt, false, false, std::nullopt},
         }) {
        const std::optional<CookieFlags> cookie = parse_set_cookie(QString::fromUtf8(c.value));
        ASSERT_EQ(cookie.has_value(), c.name.has_value()) << c.value;
        if (!cookie)
            continue;
        EXPECT_EQ(cookie->name.toStdString(), *c.name) << c.value;
        EXPECT_EQ(cookie->secure, c.secure) << c.value;
        EXPECT_EQ(cookie->http_only, c.http_only) << c.value;
        EXPECT_EQ(cookie->same_site.has_value(), c.same_site.has_value()) << c.value;
    }
    struct AgeCase {
        const char* value;
        std::optional<qint64> age;
    };
    for (const AgeCase& c : std::vector<AgeCase>{{"max-age=31536000", 31536000},
                                                 {"includeSubDomains; MAX-AGE = \"600\"", 600},
                                                 {"max-age=", std::nullopt},
                                                 {"max-age=-1", std::nullopt},
                                                 {"max-age=99999999999999999999999", std::nullopt},
                                                 {"preload", std::nullopt}})
        EXPECT_EQ(hsts_max_age(QString::fromUtf8(c.value)), c.age) << c.value;
    EXPECT_TRUE(csp_sets_frame_ancestors(QStringLiteral("default-src 'self';FRAME-ANCESTORS 'none'")));
    EXPECT_FALSE(csp_sets_frame_ancestors(QStringLiteral("default-src frame-ancestors")));
}

} // namespace
} // namespace orvane
