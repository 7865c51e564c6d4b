#include "app/modules/sockwell/service_map.h"

#include "app/core/text.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ServiceMap, KnownPortsAndDashForTheRest)
{
    EXPECT_EQ(PORT_SERVICES.size(), 23U);
    const std::vector<std::pair<int, QString>> cases{
        {21, QStringLiteral("FTP")},           {22, QStringLiteral("SSH")},
        {587, QStringLiteral("SMTP Submission")}, {3306, QStringLiteral("MySQL/MariaDB")},
        {8006, QStringLiteral("Proxmox")},     {8443, QStringLiteral("HTTPS Alternate")},
        {9090, QStringLiteral("Web/Admin")},   {9443, QStringLiteral("HTTPS Admin")},
        {8000, DASH},                          {3000, DASH},
        {5000, DASH},                          {5173, DASH},
        {9000, DASH},                          {0, DASH},
        {65535, DASH},
    };
    for (const auto& [port, service] : cases)
        EXPECT_EQ(get_service_name(port), service) << port;
}

} // namespace
} // namespace orvane
