#include "app/modules/bulwarx/http_grading.h"

#include "app/modules/bulwarx/rules.h"

#include <QStringList>

namespace orvane {

namespace {

constexpr qint64 MIN_HSTS_AGE = 15552000; // 180 days
constexpr int MAX_NAMES_SHOWN = 10;

// The first header of that name (case-insensitive), or none.
std::optional<QString> first_header(const HeaderList& headers, const QString& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return std::nullopt;
}

QString names_text(const QStringList& names)
{
    QStringList shown = names.mid(0, MAX_NAMES_SHOWN);
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > MAX_NAMES_SHOWN)
        text += QStringLiteral(" and %1 more").arg(names.size() - MAX_NAMES_SHOWN);
    return text;
}

} // namespace

std::optional<CookieFlags> parse_set_cookie(const QString& value)
{
    const QStringList parts = value.split(QLatin1Char(';'));
    const QString pair = parts.front();
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    if (equals <= 0 || pair.left(equals).trimmed().isEmpty())
        return std::nullopt;
    CookieFlags cookie;
    cookie.name = pair.left(equals).trimmed();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString attribute = parts[i].trimmed();
        const qsizetype eq = attribute.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? attribute : attribute.left(eq)).trimmed();
        if (key.compare(QLatin1String("Secure"), Qt::CaseInsensitive) == 0)
            cookie.secure = true;
        else if (key.compare(QLatin1String("HttpOnly"), Qt::CaseInsensitive) == 0)
            cookie.http_only = true;
        else if (key.compare(QLatin1String("SameSite"), Qt::CaseInsensitive) == 0 && eq > 0)
            cookie.same_site = attribute.mid(eq + 1).trimmed();
    }
    return cookie;
}

std::optional<qint64> hsts_max_age(const QString& value)
{
    std::optional<qint64> age;
    for (const QString& part : value.split(QLatin1Char(';'))) {
        const QString directive = part.trimmed();
        const qsizetype eq = directive.indexOf(QLatin1Char('='));
        if (eq < 0 || directive.left(eq).trimmed().compare(QLatin1String("max-age"), Qt::CaseInsensitive) != 0)
            continue;
        QString number = directive.mid(eq + 1).trimmed();
        if (number.size() >= 2 && number.startsWith(QLatin1Char('"')) && number.endsWith(QLatin1Char('"')))
            number = number.mid(1, number.size() - 2);
        bool digits = !number.isEmpty();
        for (QChar c : number)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        bool ok = false;
        const qint64 parsed = number.toLongLong(&ok);
        if (!digits || !ok || age)
            return std::nullopt; // unreadable, or given twice: browsers ignore the header
        age = parsed;
    }
    return age;
}

bool csp_sets_frame_ancestors(const QString& policy)
{
    for (const QString& directive : policy.split(QLatin1Char(';'))) {
        const QString name = directive.trimmed().section(QLatin1Char(' '), 0, 0);
        if (name.compare(QLatin1String("frame-ancestors"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::vector<Finding> grade_http_headers(long status, const HeaderList& headers, bool https, const QString& device,
                                        int port, const QString& url, const QString& seen_at)
{
    std::vector<Finding> findings;
    const QString where = QStringLiteral("%1 answered %2").arg(url).arg(status);
    const auto add = [&](const char* rule, const QString& detail) {
        findings.push_back(make_finding(QString::fromLatin1(rule), device, port,
                                        QStringLiteral("%1 %2 (seen %3)").arg(where, detail, seen_at)));
    };
    const bool redirect = status >= 300 && status < 400;

    if (https) {
        const std::optional<QString> hsts = first_header(headers, QStringLiteral("Strict-Transport-Security"));
        const std::optional<qint64> age = hsts ? hsts_max_age(*hsts) : std::nullopt;
        if (!hsts)
            add("http-no-hsts", QStringLiteral("without Strict-Transport-Security"));
        else if (!age)
            add("http-no-hsts", QStringLiteral("with an unreadable Strict-Transport-Security: \"%1\".").arg(*hsts));
        else if (*age < MIN_HSTS_AGE)
            add("http-short-hsts", QStringLiteral("with Strict-Transport-Security max-age=%1 (%2 days)")
                                       .arg(*age)
                                       .arg(*age / 86400));
    }
    if (!redirect) {
        const std::optional<QString> csp = first_header(headers, QStringLiteral("Content-Security-Policy"));
        if (!csp)
            add("http-no-csp", QStringLiteral("without Content-Security-Policy"));
        const std::optional<QString> sniff = first_header(headers, QStringLiteral("X-Content-Type-Options"));
        if (!sniff || sniff->compare(QLatin1String("nosniff"), Qt::CaseInsensitive) != 0)
            add("http-no-nosniff", sniff ? QStringLiteral("with X-Content-Type-Options: \"%1\".").arg(*sniff)
                                         : QStringLiteral("without X-Content-Type-Options"));
        const std::optional<QString> frame = first_header(headers, QStringLiteral("X-Frame-Options"));
        const bool frame_ok = (csp && csp_sets_frame_ancestors(*csp))
            || (frame
                && (frame->compare(QLatin1String("DENY"), Qt::CaseInsensitive) == 0
                    || frame->compare(QLatin1String("SAMEORIGIN"), Qt::CaseInsensitive) == 0));
        if (!frame_ok)
            add("http-no-frame-protection",
                QStringLiteral("without frame-ancestors in Content-Security-Policy and without X-Frame-Options"));
        const std::optional<QString> referrer = first_header(headers, QStringLiteral("Referrer-Policy"));
        if (!referrer)
            add("http-no-referrer-policy", QStringLiteral("without Referrer-Policy"));
        else if (referrer->compare(QLatin1String("unsafe-url"), Qt::CaseInsensitive) == 0)
            add("http-no-referrer-policy", QStringLiteral("with Referrer-Policy: unsafe-url"));
    }

    QStringList insecure, scriptable, unbounded;
    for (const auto& [key, value] : headers) {
        if (key.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) != 0)
            continue;
        const std::optional<CookieFlags> cookie = parse_set_cookie(value);
        if (!cookie)
            continue;
        if (https && !cookie->secure)
            insecure << cookie->name;
        if (!cookie->http_only)
            scriptable << cookie->name;
        const QString same_site = cookie->same_site.value_or(QString()).toLower();
        if (same_site != QLatin1String("lax") && same_site != QLatin1String("strict")
            && !(same_site == QLatin1String("none") && cookie->secure))
            unbounded << cookie->name;
    }
    if (!insecure.isEmpty())
        add("cookie-no-secure", QStringLiteral("setting cookies without Secure: %1").arg(names_text(insecure)));
    if (!scriptable.isEmpty())
        add("cookie-no-httponly", QStringLiteral("setting cookies without HttpOnly: %1").arg(names_text(scriptable)));
    if (!unbounded.isEmpty())
        add("cookie-no-samesite",
            QStringLiteral("setting cookies without SameSite=Lax or Strict: %1").arg(names_text(unbounded)));
    return findings;
}

} // namespace orvane
