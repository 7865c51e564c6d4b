#include "app/modules/bulwarx/tls_audit.h"

#include "app/core/logger.h"
#include "app/core/text.h"
#include "app/modules/bulwarx/rules.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <optional>

namespace orvane {

namespace {

using clock = std::chrono::steady_clock;

// A server that hangs after a ClientHello it does not like costs this much of the probe's time, not more.
constexpr std::chrono::milliseconds HELLO_WAIT{1500};
// The most bytes read while waiting for a ServerHello.
constexpr std::size_t MAX_ANSWER = 64 * 1024;

struct WeakClass {
    unsigned cipher_class;
    const char* rule;
    const char* kind; // as the evidence names what was offered
};

// Most serious first: a suite of several kinds is reported once, under the first.
constexpr WeakClass WEAK_CLASSES[] = {
    {CIPHER_NULL, "tls-null-cipher", "NULL"},
    {CIPHER_ANONYMOUS, "tls-anon-cipher", "anonymous"},
    {CIPHER_EXPORT, "tls-export-cipher", "export"},
    {CIPHER_RC4, "tls-rc4-cipher", "RC4"},
    {CIPHER_DES, "tls-des-cipher", "DES and 3DES"},
};

QString days_text(qint64 days)
{
    return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}

QString seen_now()
{
    return QStringLiteral(" (seen %1)").arg(timestamp_now());
}

QString name_entry_text(X509_NAME* name, int nid)
{
    const int index = name ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
    if (index < 0)
        return {};
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    QString text = length >= 0 ? QString::fromUtf8(reinterpret_cast<char*>(utf8), length) : QString();
    OPENSSL_free(utf8);
    return text;
}

// The names a certificate is for: its DNS and IP subject alternative names, else its common name.
QStringList certificate_names(X509* cert)
{
    QStringList names;
    auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; general && i < sk_GENERAL_NAME_num(general); ++i) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(general, i);
        if (entry->type == GEN_DNS) {
            const ASN1_STRING* text = entry->d.dNSName;
            names << QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                         ASN1_STRING_length(text));
        } else if (entry->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* bytes = entry->d.iPAddress;
            const unsigned char* data = ASN1_STRING_get0_data(bytes);
            if (ASN1_STRING_length(bytes) == 4)
                names << QStringLiteral("%1.%2.%3.%4").arg(data[0]).arg(data[1]).arg(data[2]).arg(data[3]);
            else
                names << QStringLiteral("an IPv6 address");
        }
    }
    GENERAL_NAMES_free(general);
    if (names.isEmpty()) {
        const QString common = name_entry_text(X509_get_subject_name(cert), NID_commonName);
        if (!common.isEmpty())
            names << common;
    }
    return names;
}

bool certificate_names_device(X509* cert, const QString& address, const QStringList& names)
{
    if (X509_check_ip_asc(cert, address.toStdString().c_str(), 0) == 1)
        return true;
    return std::any_of(names.begin(), names.end(), [cert](const QString& name) {
        const std::string host = name.toStdString();
        return !host.empty() && X509_check_host(cert, host.c_str(), host.size(), 0, nullptr) == 1;
    });
}

} // namespace

HelloAnswer send_client_hello(const QString& address, int port, std::uint16_t version,
                              const std::vector<std::uint16_t>& suites, const std::string& server_name,
                              const ProbeClock& limits)
{
    HelloAnswer answer;
    const auto from_step = [&answer](const ProbeStep& step, HelloAnswer::Kind failed) {
        answer.kind = step.outcome == ProbeOutcome::stopped     ? HelloAnswer::Kind::stopped
            : step.outcome == ProbeOutcome::timed_out ? HelloAnswer::Kind::timed_out
                                                      : failed;
        answer.text = QString::fromStdString(step.text);
        return answer;
    };
    UniqueFd fd;
    const ProbeStep connected = connect_probe_socket(address.toStdString(), port, true, limits, fd);
    if (connected.outcome != ProbeOutcome::ok)
        return from_step(connected, HelloAnswer::Kind::unreachable);
    if (const ProbeStep sent = send_all(fd.get(), build_client_hello(version, suites, server_name), limits);
        sent.outcome != ProbeOutcome::ok)
        return from_step(sent, HelloAnswer::Kind::refused);
    std::string received;
    for (;;) {
        const ProbeStep step = receive_some(fd.get(), received, MAX_ANSWER, limits);
        const HelloReading reading = read_server_hello(received);
        switch (reading.status) {
        case HelloReading::Status::server_hello:
            answer.kind = HelloAnswer::Kind::hello;
            answer.hello = reading.hello;
            return answer;
        case HelloReading::Status::alert:
            answer.kind = HelloAnswer::Kind::refused;
            answer.text = QStringLiteral("alert %1").arg(reading.alert_description);
            return answer;
        case HelloReading::Status::malformed:
            answer.kind = HelloAnswer::Kind::not_tls;
            answer.text = QString::fromStdString(reading.problem);
            return answer;
        case HelloReading::Status::need_more:
            break;
        }
        if (step.outcome != ProbeOutcome::ok)
            return from_step(step, received.empty() ? HelloAnswer::Kind::refused : HelloAnswer::Kind::not_tls);
    }
}

std::vector<Finding> grade_certificate(const TlsCertificateView& view, const QString& address, const QStringList& names,
                                       int port, const QDateTime& now)
{
    std::vector<Finding> findings;
    X509* const cert = view.leaf.get();
    if (!cert)
        return findings;
    const QString seen = QStringLiteral(" (seen %1)").arg(timestamp_text(now.toMSecsSinceEpoch()));
    const auto add = [&](const char* rule, const QString& evidence) {
        findings.push_back(make_finding(QString::fromLatin1(rule), address, port, evidence + seen));
        return &findings.back();
    };

    if (EVP_PKEY* key = X509_get0_pubkey(cert)) {
        const int type = EVP_PKEY_get_base_id(key);
        const int bits = EVP_PKEY_get_bits(key);
        const bool finite_field = type == EVP_PKEY_RSA || type == EVP_PKEY_RSA_PSS || type == EVP_PKEY_DSA;
        if ((finite_field && bits < 2048) || (type == EVP_PKEY_EC && bits < 224))
            add("tls-weak-key", QStringLiteral("The certificate's key is %1 of %2 bits")
                                    .arg(QString::fromLatin1(OBJ_nid2sn(type)))
                                    .arg(bits))
                ->severity = bits < 1024 ? Severity::high : Severity::medium;
    }
    int digest = NID_undef;
    if (X509_get_signature_info(cert, &digest, nullptr, nullptr, nullptr) == 1
        && (digest == NID_sha1 || digest == NID_md5 || digest == NID_md5_sha1))
        add("tls-sha1-signature",
            QStringLiteral("The certificate is signed with %1").arg(QString::fromLatin1(OBJ_nid2ln(X509_get_signature_nid(cert)))));
    if (!certificate_names_device(cert, address, names))
        add("tls-name-mismatch", QStringLiteral("The certificate is for %1, not for %2")
                                     .arg(certificate_names(cert).join(QStringLiteral(", ")),
                                          (QStringList{address} + names).join(QStringLiteral(" or "))));

    bool self_signed = false, untrusted = false;
    for (const auto& [error, depth] : view.verify_errors) {
        if (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID)
            continue;
        if (depth == 0 && error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT)
            self_signed = true;
        else
            untrusted = true;
    }
    if (self_signed)
        add("tls-self-signed", QStringLiteral("The certificate is issued by itself (%1)")
                                   .arg(name_entry_text(X509_get_subject_name(cert), NID_commonName)));
    else if (untrusted)
        add("tls-untrusted", QStringLiteral("The chain did not verify: %1")
                                 .arg(QString::fromLatin1(X509_verify_cert_error_string(view.verify_errors.front().first))));

    int days = 0, seconds = 0;
    const ASN1_TIME* not_after = X509_get0_notAfter(cert);
    ASN1_TIME* from = ASN1_TIME_set(nullptr, static_cast<time_t>(now.toSecsSinceEpoch()));
    if (from && not_after && ASN1_TIME_diff(&days, &seconds, from, not_after) == 1) {
        const qint64 left = static_cast<qint64>(days) * 86400 + seconds;
        const qint64 days_left = left >= 0 ? left / 86400 : -((-left + 86399) / 86400);
        const QString until = now.toUTC().addSecs(left).toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
        if (left < 0) {
            add("tls-expired", QStringLiteral("The certificate expired on %1").arg(until));
        } else if (days_left <= 21) {
            add("tls-expiring", QStringLiteral("The certificate expires in %1 (%2)").arg(days_text(days_left), until))
                ->severity = days_left <= 7 ? Severity::medium : days_left <= 14 ? Severity::low : Severity::info;
        }
    }
    ASN1_TIME_free(from);

    // Stapling matters for a certificate that clients can check against its CA's responder.
    if (view.verify_errors.empty() && !view.ocsp_stapled) {
        STACK_OF(OPENSSL_STRING)* responders = X509_get1_ocsp(cert);
        if (responders && sk_OPENSSL_STRING_num(responders) > 0)
            add("tls-no-ocsp-stapling", QStringLiteral("The certificate names an OCSP responder, and the server staples "
                                                       "no response"));
        X509_email_free(responders);
    }
    return findings;
}

TlsAuditResult audit_tls(const QString& address, int port, const QStringList& names, const std::atomic<bool>& running,
                         clock::time_point deadline)
{
    TlsAuditResult result;
    const ProbeClock limits(running, deadline, HELLO_WAIT);
    const std::string sni = names.isEmpty() ? std::string() : names.front().toStdString();
    bool cut_off = false;
    const auto ask = [&](std::uint16_t version, const std::vector<std::uint16_t>& suites) {
        HelloAnswer answer = send_client_hello(address, port, version, suites, sni, limits);
        cut_off = cut_off || answer.kind == HelloAnswer::Kind::timed_out || answer.kind == HelloAnswer::Kind::stopped
            || answer.kind == HelloAnswer::Kind::unreachable;
        return answer;
    };

    // Versions: each hello offers that version at most, with every suite.
    const std::uint16_t versions[] = {tls_version::TLS12, tls_version::TLS13, tls_version::TLS11, tls_version::TLS10,
                                      tls_version::SSL3};
    std::vector<std::uint16_t> accepted; // ascending once all are asked
    QString first_failure;
    for (std::uint16_t version : versions) {
        if (limits.stopped() || limits.expired()) {
            cut_off = true;
            break;
        }
        const HelloAnswer answer = ask(version, cipher_suite_ids(0, version == tls_version::TLS13));
        if (answer.kind == HelloAnswer::Kind::hello) {
            result.speaks_tls = true;
            if (answer.hello.version == version)
                accepted.push_back(version);
        } else if (first_failure.isEmpty()) {
            first_failure = answer.text;
        }
        if (version == tls_version::TLS12 && answer.kind == HelloAnswer::Kind::unreachable)
            break; // nothing listens there
    }
    if (!result.speaks_tls) {
        result.error = first_failure.isEmpty() ? QStringLiteral("no TLS answer") : first_failure;
        return result;
    }
    std::sort(accepted.begin(), accepted.end());
    const auto has = [&](std::uint16_t version) {
        return std::find(accepted.begin(), accepted.end(), version) != accepted.end();
    };
    const QString offered = [&] {
        QStringList list;
        for (std::uint16_t version : accepted)
            list << tls_version_name(version);
        return list.join(QStringLiteral(", "));
    }();
    if (has(tls_version::SSL3))
        result.findings.push_back(make_finding(QStringLiteral("tls-ssl3"), address, port,
                                               QStringLiteral("The server accepts SSL 3.0 (offers %1)").arg(offered) + seen_now()));
    if (has(tls_version::TLS10))
        result.findings.push_back(make_finding(QStringLiteral("tls-tls10"), address, port,
                                               QStringLiteral("The server accepts TLS 1.0 (offers %1)").arg(offered) + seen_now()));
    if (has(tls_version::TLS11))
        result.findings.push_back(make_finding(QStringLiteral("tls-tls11"), address, port,
                                               QStringLiteral("The server accepts TLS 1.1 (offers %1)").arg(offered) + seen_now()));
    if (!has(tls_version::TLS13) && !accepted.empty())
        result.findings.push_back(make_finding(QStringLiteral("tls-no-tls13"), address, port,
                                               QStringLiteral("The server offers %1 only").arg(offered) + seen_now()));

    // Weak kinds of suites, asked for alone under the highest version below TLS 1.3 that the server accepts.
    std::uint16_t weak_version = 0;
    for (std::uint16_t version : accepted) {
        if (version <= tls_version::TLS12)
            weak_version = std::max(weak_version, version);
    }
    unsigned reported = 0;
    for (const WeakClass& kind : WEAK_CLASSES) {
        if (weak_version == 0 || (reported & kind.cipher_class) != 0)
            continue;
        if (limits.stopped() || limits.expired()) {
            cut_off = true;
            break;
        }
        const HelloAnswer answer = ask(weak_version, cipher_suite_ids(kind.cipher_class));
        if (answer.kind != HelloAnswer::Kind::hello || !(cipher_suite_classes(answer.hello.cipher) & kind.cipher_class))
            continue;
        // A suite of several weak kinds (AECDH-NULL-SHA: no encryption, no authentication) is each of them.
        const unsigned classes = cipher_suite_classes(answer.hello.cipher);
        for (const WeakClass& also : WEAK_CLASSES) {
            if ((classes & also.cipher_class) == 0 || (reported & also.cipher_class) != 0)
                continue;
            result.findings.push_back(make_finding(
                QString::fromLatin1(also.rule), address, port,
                QStringLiteral("The server chose %1 under %2 when offered only %3 suites")
                        .arg(cipher_suite_name(answer.hello.cipher), tls_version_name(answer.hello.version),
                             QString::fromLatin1(also.kind))
                    + seen_now()));
        }
        reported |= classes;
    }

    // The certificate, from one full handshake.
    if (!limits.stopped() && !limits.expired()) {
        try {
            const TlsCertificateView view = read_tls_certificate(address, port, QString::fromStdString(sni), running, deadline);
            if (view.leaf) {
                for (Finding& finding : grade_certificate(view, address, names, port, QDateTime::currentDateTime()))
                    result.findings.push_back(std::move(finding));
            } else {
                cut_off = true;
                LOG_DEBUG("No certificate from {}:{}: {}", address.toStdString(), port,
                          view.error.value_or(QStringLiteral("stopped")).toStdString());
            }
        } catch (const std::exception& e) {
            cut_off = true;
            LOG_ERROR("TLS certificate check of {}:{} failed: {}", address.toStdString(), port, e.what());
        }
    } else {
        cut_off = true;
    }
    result.completed = !cut_off;
    return result;
}

} // namespace orvane
