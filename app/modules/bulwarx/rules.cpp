#include "app/modules/bulwarx/rules.h"

#include <stdexcept>

namespace orvane {

namespace {

using S = Severity;
using F = FindingSource;

const std::vector<FindingRule> RULES{
    // What the inventory already shows.
    {"telnet-open", S::high, F::inventory, "Telnet is open",
     "Turn Telnet off; use SSH instead. Telnet sends passwords and everything typed in clear text."},
    {"ftp-open", S::high, F::inventory, "FTP is open",
     "Turn FTP off; use SFTP (over SSH) or FTPS instead. FTP sends passwords in clear text."},
    {"rlogin-open", S::high, F::inventory, "A remote shell service (rexec, rlogin or rsh) is open",
     "Turn rexec, rlogin and rsh off; use SSH instead. They send passwords in clear text or trust addresses."},
    {"smb-open", S::medium, F::inventory, "Windows file sharing (SMB or NetBIOS) is reachable",
     "Allow SMB only from the machines that need it (a firewall rule), turn SMBv1 off, and share nothing "
     "without a password."},
    {"rdp-open", S::medium, F::inventory, "Remote Desktop (RDP) is reachable",
     "Allow Remote Desktop only from the machines that need it, require Network Level Authentication, or reach "
     "it through a VPN."},
    {"vnc-open", S::medium, F::inventory, "VNC remote control is reachable",
     "Turn VNC off when not in use, set a strong password, and reach it only through SSH or a VPN."},
    {"redis-open", S::high, F::inventory, "Redis is reachable (no password by default)",
     "Bind Redis to 127.0.0.1 or firewall it, and set a password (requirepass) or ACL users."},
    {"mongodb-open", S::high, F::inventory, "MongoDB is reachable (no login by default on older versions)",
     "Bind MongoDB to 127.0.0.1 or firewall it, and turn on authorization (security.authorization: enabled)."},
    {"elasticsearch-open", S::high, F::inventory, "Elasticsearch is reachable (no login by default on older versions)",
     "Firewall Elasticsearch's port and turn its security features on (xpack.security.enabled: true)."},
    {"memcached-open", S::high, F::inventory, "Memcached is reachable (it has no login)",
     "Bind Memcached to 127.0.0.1 (-l 127.0.0.1) or firewall it; turn UDP off (-U 0)."},
    {"mqtt-plain", S::medium, F::inventory, "MQTT without TLS is open",
     "Use MQTT over TLS (port 8883) with user names and passwords, and close port 1883 or limit it to "
     "localhost."},
    {"docker-api-open", S::high, F::inventory, "The Docker API is open without TLS (port 2375)",
     "Stop exposing the Docker API on TCP 2375: use the local socket, or port 2376 with TLS client "
     "certificates. Whoever reaches 2375 controls the host."},
    {"mail-plain", S::low, F::inventory, "A mail login service without TLS is open (POP3 or IMAP)",
     "Use the TLS ports (995 for POP3, 993 for IMAP) and turn the plain ones off, or require STARTTLS."},
    {"http-without-https", S::medium, F::inventory, "A web interface is served over http only",
     "Turn HTTPS on for this web interface and redirect http to it; passwords typed into it travel in clear "
     "text."},
    {"cert-expired", S::high, F::inventory, "The web certificate has expired",
     "Renew the certificate and install the new one; browsers refuse or warn until then."},
    {"cert-expiring", S::medium, F::inventory, "The web certificate expires soon",
     "Renew the certificate before it expires, and automate renewal (e.g. ACME) where the device allows."},
    {"cert-untrusted", S::medium, F::inventory, "The web certificate is self-signed or not trusted",
     "Install a certificate from a CA the browsers trust (or your own CA, added to your devices), so that "
     "users do not learn to click through warnings."},
    {"unknown-device", S::info, F::inventory, "Unknown device",
     "Find out what this device is and name it in Holdmere; remove it from the network if it should not be "
     "there."},

    // TLS, from hand-built ClientHellos and one full handshake.
    {"tls-ssl3", S::high, F::tls, "SSL 3.0 is offered",
     "Turn SSL 3.0 off (it is broken by POODLE); allow TLS 1.2 and 1.3 only."},
    {"tls-tls10", S::medium, F::tls, "TLS 1.0 is offered",
     "Turn TLS 1.0 off; allow TLS 1.2 and 1.3 only (update the firmware if the device cannot)."},
    {"tls-tls11", S::medium, F::tls, "TLS 1.1 is offered", "Turn TLS 1.1 off; allow TLS 1.2 and 1.3 only."},
    {"tls-no-tls13", S::info, F::tls, "TLS 1.3 is not offered",
     "Turn TLS 1.3 on where the server supports it (update the software or firmware otherwise)."},
    {"tls-null-cipher", S::high, F::tls, "NULL cipher suites (no encryption) are offered",
     "Remove the NULL cipher suites from the server's cipher list (e.g. add !eNULL to an OpenSSL cipher "
     "string)."},
    {"tls-anon-cipher", S::high, F::tls, "Anonymous cipher suites (no server authentication) are offered",
     "Remove the anonymous cipher suites from the server's cipher list (e.g. add !aNULL)."},
    {"tls-export-cipher", S::high, F::tls, "Export-grade cipher suites are offered",
     "Remove the export cipher suites (40- and 56-bit keys) from the server's cipher list (e.g. add !EXPORT)."},
    {"tls-rc4-cipher", S::medium, F::tls, "RC4 cipher suites are offered",
     "Remove the RC4 cipher suites from the server's cipher list (e.g. add !RC4)."},
    {"tls-des-cipher", S::medium, F::tls, "DES or 3DES cipher suites are offered",
     "Remove the DES and 3DES cipher suites from the server's cipher list (e.g. add !DES:!3DES); 3DES falls "
     "to SWEET32."},
    {"tls-weak-key", S::medium, F::tls, "The certificate's key is too small",
     "Replace the certificate with one whose key is RSA of 2048 bits or more, or ECDSA P-256 or better."},
    {"tls-sha1-signature", S::medium, F::tls, "The certificate is signed with SHA-1 or MD5",
     "Replace the certificate with one signed with SHA-256 or better."},
    {"tls-name-mismatch", S::low, F::tls, "The certificate does not name this device",
     "Issue the certificate for the names and addresses that users type to reach this device (subject "
     "alternative names)."},
    {"tls-self-signed", S::medium, F::tls, "The certificate is self-signed",
     "Install a certificate from a CA your devices trust (a public one, or your own CA added to them)."},
    {"tls-untrusted", S::medium, F::tls, "The certificate chain is not trusted",
     "Install a certificate from a trusted CA, and have the server send the intermediate certificates too."},
    {"tls-expired", S::high, F::tls, "The certificate has expired", "Renew the certificate and install the new one."},
    {"tls-expiring", S::medium, F::tls, "The certificate expires soon",
     "Renew the certificate before it expires, and automate renewal where the device allows."},
    {"tls-no-ocsp-stapling", S::info, F::tls, "No OCSP response is stapled",
     "Turn OCSP stapling on (e.g. ssl_stapling on in nginx, SSLUseStapling On in Apache), so that clients "
     "learn quickly and privately that the certificate is not revoked."},

    // SSH, from the banner and the key exchange offer.
    {"ssh-protocol1", S::high, F::ssh, "SSH protocol version 1 is offered",
     "Turn SSH protocol 1 off (it is broken); modern OpenSSH has no protocol 1 at all, so update it."},
    {"ssh-weak-kex", S::medium, F::ssh, "Weak SSH key exchange methods are offered",
     "Remove them from KexAlgorithms in sshd_config, e.g. KexAlgorithms "
     "sntrup761x25519-sha512@openssh.com,curve25519-sha256,curve25519-sha256@libssh.org,"
     "diffie-hellman-group16-sha512,diffie-hellman-group18-sha512."},
    {"ssh-weak-hostkey", S::medium, F::ssh, "Weak SSH host key types are offered",
     "Remove DSA (and SHA-1 RSA) host keys: HostKeyAlgorithms ssh-ed25519,rsa-sha2-512,rsa-sha2-256 in "
     "sshd_config, and delete the ssh_host_dsa_key lines."},
    {"ssh-weak-cipher", S::medium, F::ssh, "Weak SSH ciphers are offered",
     "Offer only modern ciphers: Ciphers chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,"
     "aes128-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr in sshd_config."},
    {"ssh-weak-mac", S::medium, F::ssh, "Weak SSH message authentication codes are offered",
     "Offer only SHA-2 MACs: MACs hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,"
     "umac-128-etm@openssh.com in sshd_config."},
    {"ssh-small-modulus", S::medium, F::ssh, "The SSH server offers a small Diffie-Hellman group",
     "Remove the moduli below 3071 bits from /etc/ssh/moduli (awk '$5 >= 3071' /etc/ssh/moduli), or drop the "
     "diffie-hellman-group-exchange methods."},
    {"ssh-terrapin", S::medium, F::ssh, "The SSH server is open to the Terrapin prefix truncation attack",
     "Update the SSH server to a version with strict key exchange (OpenSSH 9.6 or later), or remove "
     "chacha20-poly1305@openssh.com and the -etm MACs."},

    // HTTP security headers and cookies.
    {"http-no-hsts", S::medium, F::http, "No Strict-Transport-Security header",
     "Send Strict-Transport-Security: max-age=31536000 (add includeSubDomains when every subdomain has HTTPS)."},
    {"http-short-hsts", S::low, F::http, "Strict-Transport-Security is too short",
     "Raise the max-age of Strict-Transport-Security to at least 15552000 (180 days), e.g. 31536000."},
    {"http-no-csp", S::low, F::http, "No Content-Security-Policy header",
     "Send a Content-Security-Policy, e.g. default-src 'self'; frame-ancestors 'self', and widen it only where "
     "the pages need it."},
    {"http-no-nosniff", S::low, F::http, "No X-Content-Type-Options: nosniff header",
     "Send X-Content-Type-Options: nosniff, so that browsers do not guess content types."},
    {"http-no-frame-protection", S::medium, F::http, "Pages can be framed by other sites (clickjacking)",
     "Send Content-Security-Policy: frame-ancestors 'self' (or X-Frame-Options: SAMEORIGIN)."},
    {"http-no-referrer-policy", S::info, F::http, "No Referrer-Policy header",
     "Send Referrer-Policy: strict-origin-when-cross-origin (or no-referrer)."},
    {"cookie-no-secure", S::medium, F::http, "Cookies without the Secure flag",
     "Set the Secure flag on these cookies so that they are never sent over http."},
    {"cookie-no-httponly", S::low, F::http, "Cookies without the HttpOnly flag",
     "Set the HttpOnly flag on these cookies unless page scripts must read them."},
    {"cookie-no-samesite", S::low, F::http, "Cookies without a SameSite attribute",
     "Set SameSite=Lax (or Strict) on these cookies."},
};

} // namespace

const std::vector<FindingRule>& finding_rules()
{
    return RULES;
}

const FindingRule& finding_rule(const QString& id)
{
    for (const FindingRule& rule : RULES) {
        if (id == QLatin1String(rule.id))
            return rule;
    }
    throw std::out_of_range("no finding rule " + id.toStdString());
}

Finding make_finding(const QString& rule_id, const QString& device, int port, const QString& evidence)
{
    const FindingRule& rule = finding_rule(rule_id);
    Finding finding;
    finding.id = rule_id;
    finding.severity = rule.severity;
    finding.device = device;
    finding.port = port;
    finding.title = QString::fromUtf8(rule.title);
    finding.evidence = evidence;
    finding.fix = QString::fromUtf8(rule.fix);
    finding.source = rule.source;
    return finding;
}

} // namespace orvane
