#include "app/modules/bulwarx/ssh_grading.h"

#include "app/modules/bulwarx/rules.h"

#include <QStringList>

#include <algorithm>

namespace orvane {

namespace {

bool starts_with(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

WeakAlgorithm weak(Severity severity, const char* reason)
{
    return {severity, QString::fromUtf8(reason)};
}

// A certificate's algorithm is graded as its key's.
std::string without_certificate(const std::string& name)
{
    static const std::string suffix = "-cert-v01@openssh.com";
    return ends_with(name, suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

// Each offered algorithm of a list that the table grades, as "name (reason)", and the worst severity among them.
struct Graded {
    QStringList entries;
    std::optional<Severity> worst;
};

Graded grade_list(const std::vector<std::string>& names,
                  std::optional<WeakAlgorithm> (*table)(const std::string&), Graded graded = {})
{
    for (const std::string& name : names) {
        const std::optional<WeakAlgorithm> found = table(name);
        if (!found)
            continue;
        const QString entry = QString::fromStdString(name) + QStringLiteral(" (") + found->reason + QLatin1Char(')');
        if (graded.entries.contains(entry))
            continue;
        graded.entries << entry;
        graded.worst = std::max(graded.worst.value_or(found->severity), found->severity);
    }
    return graded;
}

QString seen(const QString& seen_at)
{
    return QStringLiteral(" (seen %1)").arg(seen_at);
}

} // namespace

std::optional<WeakAlgorithm> weak_kex(const std::string& name)
{
    if (name == "diffie-hellman-group1-sha1" || starts_with(name, "gss-group1-sha1"))
        return weak(Severity::high, "1024-bit group, SHA-1");
    if (name == "rsa1024-sha1")
        return weak(Severity::high, "1024-bit RSA, SHA-1");
    if (name == "diffie-hellman-group-exchange-sha1" || starts_with(name, "gss-gex-sha1"))
        return weak(Severity::medium, "SHA-1");
    if (name == "diffie-hellman-group14-sha1" || starts_with(name, "gss-group14-sha1"))
        return weak(Severity::medium, "SHA-1");
    if (starts_with(name, "ecdh-sha2-nistp") || starts_with(name, "gss-nistp"))
        return weak(Severity::low, "NIST curve of doubtful origin");
    return std::nullopt;
}

std::optional<WeakAlgorithm> weak_host_key(const std::string& name)
{
    const std::string key = without_certificate(name);
    if (key == "ssh-dss" || key == "x509v3-sign-dss")
        return weak(Severity::high, "1024-bit DSA, SHA-1");
    if (key == "ssh-rsa" || key == "x509v3-sign-rsa")
        return weak(Severity::medium, "SHA-1 signatures");
    if (starts_with(key, "ecdsa-sha2-nistp"))
        return weak(Severity::low, "NIST curve of doubtful origin");
    return std::nullopt;
}

std::optional<WeakAlgorithm> weak_cipher(const std::string& name)
{
    if (name == "none")
        return weak(Severity::high, "no encryption");
    if (starts_with(name, "arcfour"))
        return weak(Severity::high, "RC4");
    if (name == "des-cbc" || name == "des" || name == "des-cbc@ssh.com")
        return weak(Severity::high, "single DES");
    if (name == "3des-cbc" || name == "3des-ctr")
        return weak(Severity::medium, "3DES, 64-bit blocks");
    if (starts_with(name, "blowfish") || starts_with(name, "cast128") || starts_with(name, "idea")
        || name == "rijndael-cbc@lysator.liu.se")
        return weak(Severity::medium, "outdated cipher");
    if (ends_with(name, "-cbc"))
        return weak(Severity::low, "CBC mode");
    return std::nullopt;
}

std::optional<WeakAlgorithm> weak_mac(const std::string& name)
{
    if (name == "none")
        return weak(Severity::high, "no integrity");
    if (contains(name, "-md5"))
        return weak(Severity::high, "MD5");
    if (contains(name, "-sha1"))
        return weak(Severity::medium, "SHA-1");
    if (starts_with(name, "umac-64"))
        return weak(Severity::low, "64-bit tag");
    if (contains(name, "ripemd160"))
        return weak(Severity::low, "outdated hash");
    if (!contains(name, "-etm@") && name != "AEAD_AES_128_GCM" && name != "AEAD_AES_256_GCM")
        return weak(Severity::low, "encrypt-and-MAC");
    return std::nullopt;
}

bool offers_group_exchange(const KexInit& offer)
{
    return std::any_of(offer.kex.begin(), offer.kex.end(),
                       [](const std::string& name) { return starts_with(name, "diffie-hellman-group-exchange-"); });
}

std::vector<Finding> grade_ssh(const SshBanner& banner, const KexInit& offer, std::optional<int> gex_bits,
                               const QString& device, int port, const QString& seen_at)
{
    std::vector<Finding> findings;
    const auto add = [&](const char* rule, const QString& evidence, std::optional<Severity> severity = std::nullopt) {
        Finding finding = make_finding(QString::fromLatin1(rule), device, port, evidence + seen(seen_at));
        if (severity)
            finding.severity = *severity;
        findings.push_back(std::move(finding));
    };
    const auto add_graded = [&](const char* rule, const char* what, const Graded& graded) {
        if (graded.worst)
            add(rule, QStringLiteral("The server offers %1 %2").arg(QString::fromLatin1(what),
                                                                    graded.entries.join(QStringLiteral(", "))),
                graded.worst);
    };

    if (banner.protocol.startsWith(QLatin1String("1.")))
        add("ssh-protocol1", QStringLiteral("The server announces protocol %1: %2").arg(banner.protocol, banner.line));
    add_graded("ssh-weak-kex", "key exchange", grade_list(offer.kex, weak_kex));
    add_graded("ssh-weak-hostkey", "host key types", grade_list(offer.host_keys, weak_host_key));
    add_graded("ssh-weak-cipher", "ciphers",
               grade_list(offer.ciphers_c2s, weak_cipher, grade_list(offer.ciphers_s2c, weak_cipher)));
    add_graded("ssh-weak-mac", "MACs", grade_list(offer.macs_c2s, weak_mac, grade_list(offer.macs_s2c, weak_mac)));
    if (gex_bits && *gex_bits < 2048)
        add("ssh-small-modulus",
            QStringLiteral("Asked for a group of 1024 to 8192 bits, the server gave a %1-bit group").arg(*gex_bits),
            *gex_bits < 1024 ? Severity::high : Severity::medium);

    // Terrapin needs ChaCha20-Poly1305, or an encrypt-then-MAC MAC with a CBC cipher, without strict key exchange.
    const auto has = [](const std::vector<std::string>& names, auto test) {
        return std::any_of(names.begin(), names.end(), test);
    };
    const bool chacha = has(offer.ciphers_c2s, [](const std::string& n) { return n == "chacha20-poly1305@openssh.com"; });
    const bool etm = has(offer.macs_c2s, [](const std::string& n) { return contains(n, "-etm@openssh.com"); });
    const bool cbc = has(offer.ciphers_c2s, [](const std::string& n) { return ends_with(n, "-cbc"); });
    const bool strict = has(offer.kex, [](const std::string& n) { return n == "kex-strict-s-v00@openssh.com"; });
    if ((chacha || (etm && cbc)) && !strict)
        add("ssh-terrapin", QStringLiteral("The server offers %1 without strict key exchange (kex-strict-s-v00@openssh.com)")
                                .arg(chacha ? QStringLiteral("chacha20-poly1305@openssh.com")
                                            : QStringLiteral("encrypt-then-MAC MACs with CBC ciphers")));
    return findings;
}

} // namespace orvane
