#include "app/modules/pagethrum/url_parts.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvane {
namespace {

TEST(UrlPartsTest, SplitsSchemeHostAndPort)
{
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"http://192.168.1.20", "http", "192.168.1.20", 80},
        {"https://NAS.Local/admin", "https", "nas.local", 443},
        {"HTTPS://nas.local:8443/x?y#z", "https", "nas.local", 8443},
        {"http://user:secret@host:8080/", "http", "host", 8080},
        {"https://[::1]:9443/", "https", "::1", 9443},
        {"https://[::1]/", "https", "::1", 443},
        {"http://host:/", "http", "host", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const UrlParts parts = split_url(QString::fromUtf8(c.url));
        EXPECT_EQ(parts.scheme, QString::fromUtf8(c.scheme));
        EXPECT_EQ(parts.host, QString::fromUtf8(c.host));
        EXPECT_EQ(parts.effective_port(), c.port);
    }
}

TEST(UrlPartsTest, SplitRefusesWhatCannotBeChecked)
{
    for (const char* url : {"not a url", "http://host:abc/", "http://host:70000/", "http://[::1/", "http://[nope]/"}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(split_url(QString::fromUtf8(url)), std::invalid_argument);
    }
}

TEST(UrlPartsTest, ValidationMessages)
{
    const QString ok;
    const QString empty = QStringLiteral("URL cannot be empty.");
    const QString scheme = QStringLiteral("URL must start with http:// or https://");
    const QString format = QStringLiteral("Invalid URL format.");
    const QString range = QStringLiteral("Port must be between 1 and 65535.");
    const std::pair<const char*, QString> cases[] = {
        {"", empty},
        {"HTTP://host", scheme},
        {"ftp://host", scheme},
        {"host.local", scheme},
        {"http://", format},
        {"https://:8443/", format},
        {"http://user@/", format},
        {"http://host:0", range},
        {"http://host:65536", range},
        {"http://host:99999999999999999999", range},
        {"http://host:abc", format},
        {"http://host:-1", format},
        {"http://[::1", format},
        {"http://[not-an-address]/", format},
        {"http://host:", ok},
        {"http://host:1", ok},
        {"https://host:65535/path", ok},
        {"http://192.168.1.20", ok},
        {"https://nas.local", ok},
        {"https://[::1]:8443/", ok},
    };
    for (const auto& [url, message] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(validate_url(QString::fromUtf8(url)), message);
    }
}

TEST(UrlPartsTest, TextWithoutASchemeIsTakenAsHttp)
{
    struct Case {
        const char* typed;
        const char* url;
        bool assumed;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", "http://127.0.0.1:8080", true},
        {"nas.local/admin", "http://nas.local/admin", true},
        {"localhost:3000", "http://localhost:3000", true},
        {"[::1]:8443/", "http://[::1]:8443/", true},
        {"host/?next=http://other/", "http://host/?next=http://other/", true},
        {"https://nas.local", "https://nas.local", false},
        {"HTTP://host", "HTTP://host", false}, // a scheme of its own, refused by validation as before
        {"ftp://host", "ftp://host", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const TypedUrl typed = with_default_scheme(QString::fromUtf8(c.typed));
        EXPECT_EQ(typed.url, QString::fromUtf8(c.url));
        EXPECT_EQ(typed.scheme_assumed, c.assumed);
    }
    EXPECT_EQ(validate_url(with_default_scheme(QStringLiteral("127.0.0.1:8080")).url), QString());
    EXPECT_EQ(validate_url(with_default_scheme(QStringLiteral("host:0")).url),
              QStringLiteral("Port must be between 1 and 65535."));
}

TEST(UrlPartsTest, StripsTheUserInformation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@host/", "http://host/"},
        {"https://user:p%40ss@host:8443/a@b", "https://host:8443/a@b"},
        {"http://user@host/", "http://host/"},
        {"http://:secret@host", "http://host"},
        {"http://user:p@ss@host:8080/x", "http://host:8080/x"},
        {"https://admin:hunter2@[::1]:9443/", "https://[::1]:9443/"},
        {"http://host/path?mail=a:b@c", "http://host/path?mail=a:b@c"},
        {"http://host#frag@x", "http://host#frag@x"},
        {"http://host:8080/", "http://host:8080/"},
        {"not a url", "not a url"},
    };
    for (const auto& [url, stripped] : cases)
        EXPECT_EQ(strip_url_credentials(QString::fromUtf8(url)), QString::fromUtf8(stripped)) << url;
}

TEST(UrlPartsTest, ControlCharactersAreRefused)
{
    const QString format = QStringLiteral("Invalid URL format.");
    const char* const cases[] = {
        "http://host/\r\nINFO Forged line",
        "http://host/a\nb",
        "http://ho\x1b[31mst/",
        "http://host/\tpath",
        "http://host:80\x7f/",
        "http://host/\x01",
        "https://user:pa\nss@host/",
        "http://host/\u009b31m",
    };
    for (const char* text : cases) {
        const QString url = QString::fromUtf8(text);
        SCOPED_TRACE(url.toUtf8().toPercentEncoding().toStdString());
        EXPECT_EQ(validate_url(url), format);
        EXPECT_THROW(split_url(url), std::invalid_argument);
    }
    // Trimmed away before validation, blanks around a URL are no part of it.
    EXPECT_EQ(validate_url(QStringLiteral(" \t http://host/ \r\n").trimmed()), QString());
    EXPECT_EQ(validate_url(QStringLiteral("http://host/caf\u00e9")), QString());
}

TEST(UrlPartsTest, IpLiterals)
{
    EXPECT_TRUE(is_ip_literal(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(is_ip_literal(QStringLiteral("::1")));
    EXPECT_FALSE(is_ip_literal(QStringLiteral("localhost")));
    EXPECT_FALSE(is_ip_literal(QStringLiteral("1.2.3")));
}

} // namespace
} // namespace orvane
