#include "app/modules/sockwell/service_map.h"

#include "app/core/text.h"

namespace orvane {

const std::map<int, QString> PORT_SERVICES{
    {21, QStringLiteral("FTP")},
    {22, QStringLiteral("SSH")},
    {23, QStringLiteral("Telnet")},
    {25, QStringLiteral("SMTP")},
    {53, QStringLiteral("DNS")},
    {80, QStringLiteral("HTTP")},
    {110, QStringLiteral("POP3")},
    {139, QStringLiteral("NetBIOS")},
    {143, QStringLiteral("IMAP")},
    {443, QStringLiteral("HTTPS")},
    {445, QStringLiteral("SMB")},
    {587, QStringLiteral("SMTP Submission")},
    {993, QStringLiteral("IMAPS")},
    {995, QStringLiteral("POP3S")},
    {3306, QStringLiteral("MySQL/MariaDB")},
    {3389, QStringLiteral("RDP")},
    {5432, QStringLiteral("PostgreSQL")},
    {5900, QStringLiteral("VNC")},
    {8006, QStringLiteral("Proxmox")},
    {8080, QStringLiteral("HTTP Alternate")},
    {8443, QStringLiteral("HTTPS Alternate")},
    {9090, QStringLiteral("Web/Admin")},
    {9443, QStringLiteral("HTTPS Admin")},
};

QString get_service_name(int port)
{
    const auto it = PORT_SERVICES.find(port);
    return it == PORT_SERVICES.end() ? DASH : it->second;
}

} // namespace orvane
