#include "app/modules/holdmere/service.h"

#include "app/core/text.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::string D = DASH.toStdString();

WebCheckRecord check(const QString& url, const QString& host, const QString& port, const QString& status = "Online")
{
    WebCheckRecord record;
    record.url = url;
    record.host = host;
    record.port = port;
    record.scheme = url.section(QLatin1Char(':'), 0, 0);
    record.status = status;
    record.http_code = "200";
    record.reason = "OK";
    record.final_url = url;
    record.title = "Home";
    record.server = "nginx";
    record.content_type = "text/html";
    record.ssl_enabled = record.scheme == QLatin1String("https") ? "True" : "False";
    record.response_time = "12";
    record.last_checked = "ignored";
    return record;
}

MergeOutcome save(const std::vector<WebCheckRecord>& records)
{
    Session session = SessionLocal();
    return HoldmereService::save_pagethrum_results(session, records);
}

void expect_outcome(const MergeOutcome& outcome, bool success, int added, int updated)
{
    EXPECT_EQ(outcome.success, success);
    EXPECT_EQ(outcome.added, added);
    EXPECT_EQ(outcome.updated, updated);
}

class SavePagethrumResults : public ::testing::Test {
protected:
    std::vector<std::string> services(const std::string& columns = "id, device_id, service_id, ip_address, url") const
    {
        return inventory_.select("SELECT " + columns + " FROM web_services ORDER BY id");
    }
    std::vector<std::string> devices(const std::string& columns = "id, ip_address, detected_hostname") const
    {
        return inventory_.select("SELECT " + columns + " FROM devices ORDER BY id");
    }
    std::string devices_dump() const
    {
        const std::string all = inventory_.dump();
        return all.substr(0, all.find("[open_ports]"));
    }

    test::TempInventory inventory_;
};

TEST_F(SavePagethrumResults, ANewHostGetsOneBareDeviceForBothSchemes)
{
    test::LogCapture log;
    expect_outcome(save({check("http://printer.lan", "printer.lan", "80"),
                         check("https://printer.lan", "printer.lan", "443", "TLS Warning")}),
                   true, 2, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Pagethrum sync: 2 new web services, 0 updated."});
    EXPECT_EQ(devices("id, ip_address, name, detected_hostname, mac_address, vendor, device_type, status, tags, notes,"
                      " discovery_source, confidence, response_time, source_module, first_seen = last_seen"),
              std::vector<std::string>{"1|" + D + "|" + D + "|printer.lan|" + D + "|" + D + "|Unclassified|Online|||"
                                       + D + "|" + D + "|0|Pagethrum|1"});
    EXPECT_EQ(services("device_id, service_id, ip_address, url, scheme, host, port, status, http_code, reason,"
                       " final_url, redirect_count, page_title, server_header, content_type, ssl_enabled, ssl_expiry,"
                       " ssl_issuer, error_message, response_time, source_module, first_seen = last_checked"),
              (std::vector<std::string>{
                  "1|NULL|" + D
                      + "|http://printer.lan|http|printer.lan|80|Online|200|OK|http://printer.lan|0|Home|"
                        "nginx|text/html|False|"
                      + D + "|" + D + "|" + D + "|12|Pagethrum|1",
                  "1|NULL|" + D
                      + "|https://printer.lan|https|printer.lan|443|TLS Warning|200|OK|https://printer.lan|"
                        "0|Home|nginx|text/html|True|"
                      + D + "|" + D + "|" + D + "|12|Pagethrum|1"}));
}

TEST_F(SavePagethrumResults, HostTextsMadeOfDigitsAndDotsCountAsAddresses)
{
    struct Case {
        QString host;
        bool address;
    };
    const std::vector<Case> cases = {
        {"10.0.0.5", true}, {"1.2.3", true},    {"123", true},  {"::1", false},
        {"nas.lan", false}, {"1.2.3.x", false}, {"...", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        inventory_.exec("DELETE FROM devices; DELETE FROM web_services");
        expect_outcome(save({check("http://" + c.host + "/", c.host, "80")}), true, 1, 0);
        const std::string host = c.host.toStdString();
        EXPECT_EQ(devices("ip_address, detected_hostname"),
                  std::vector<std::string>{c.address ? host + "|" + D : D + "|" + host});
        EXPECT_EQ(services("ip_address"), std::vector<std::string>{c.address ? host : D});
    }
}

TEST_F(SavePagethrumResults, FindsTheDeviceByAddressThenByDetectedHostName)
{
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.5";
        d.detected_hostname = "nas.lan";
    });
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.6";
        d.detected_hostname = "10.0.0.5";
    });
    test::seed_device([](Device& d) {
        d.ip_address = "10.0.0.7";
        d.detected_hostname = "nas.lan";
    });
    const std::string before = devices_dump();

    expect_outcome(save({check("http://10.0.0.5", "10.0.0.5", "80"), check("http://nas.lan:8080", "nas.lan", "8080")}),
                   true, 2, 0);
    EXPECT_EQ(services(),
              (std::vector<std::string>{"1|1|NULL|10.0.0.5|http://10.0.0.5", "2|1|NULL|10.0.0.5|http://nas.lan:8080"}));
    EXPECT_EQ(devices_dump(), before) << "a web check does not change the device";
}

TEST_F(SavePagethrumResults, SavingAgainRefreshesTheCheckFieldsOnly)
{
    expect_outcome(save({check("http://10.0.0.5", "10.0.0.5", "80"), check("https://10.0.0.5", "10.0.0.5", "443")}),
                   true, 2, 0);
    inventory_.exec("UPDATE web_services SET first_seen = '2000-01-01 00:00:00', last_checked = '2000-01-01 00:00:00'");
    const std::string kept =
        "id, device_id, service_id, ip_address, url, scheme, host, port, first_seen, source_module";
    const auto kept_before = services(kept);

    WebCheckRecord changed = check("http://10.0.0.5", "10.0.0.5", "80", "Error 503");
    changed.scheme = "ignored";
    changed.http_code = "503";
    changed.reason = "Service Unavailable";
    changed.title = DASH;
    changed.error = "HTTP 503";
    changed.response_time = "timeout";
    changed.redirect_count = "2";
    changed.ssl_expiry = "2030-01-01";
    test::LogCapture log;
    expect_outcome(save({changed, check("https://10.0.0.5", "10.0.0.5", "443")}), true, 0, 2);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Pagethrum sync: 0 new web services, 2 updated."});
    EXPECT_EQ(services(kept), kept_before);
    EXPECT_EQ(services("status, http_code, reason, redirect_count, page_title, ssl_expiry, error_message,"
                       " response_time, last_checked > first_seen"),
              (std::vector<std::string>{"Error 503|503|Service Unavailable|2|" + D + "|2030-01-01|HTTP 503|timeout|1",
                                        "Online|200|OK|0|Home|" + D + "|" + D + "|12|1"}));
}

TEST_F(SavePagethrumResults, LinksToTheDevicesOpenPortAndNeverClearsTheLink)
{
    expect_outcome(save({check("http://10.0.0.5:8080", "10.0.0.5", "8080")}), true, 1, 0);
    EXPECT_EQ(services("service_id"), std::vector<std::string>{"NULL"});

    // A port scan records the port later; the next save of the check sets the link.
    PortScanRecord port;
    port.ip = "10.0.0.5";
    port.port = 8080;
    {
        Session session = SessionLocal();
        expect_outcome(HoldmereService::save_port_scan_results(session, {port, port}), true, 2, 0);
    }
    expect_outcome(save({check("http://10.0.0.5:8080", "10.0.0.5", "8080")}), true, 0, 1);
    EXPECT_EQ(services("service_id"), std::vector<std::string>{"1"}) << "the lowest identifier";

    inventory_.exec("DELETE FROM open_ports");
    expect_outcome(save({check("http://10.0.0.5:8080", "10.0.0.5", "8080")}), true, 0, 1);
    EXPECT_EQ(services("service_id"), std::vector<std::string>{"1"});
}

TEST_F(SavePagethrumResults, UrlsAreComparedAsText)
{
    expect_outcome(save({check("http://10.0.0.5", "10.0.0.5", "80"), check("http://10.0.0.5/", "10.0.0.5", "80"),
                         check("http://10.0.0.5:80", "10.0.0.5", "80")}),
                   true, 3, 0);
    EXPECT_EQ(devices(), std::vector<std::string>{"1|10.0.0.5|" + D});
}

TEST_F(SavePagethrumResults, PortTextMustBeAWholeNumber)
{
    struct Case {
        QString port;
        std::optional<qint64> stored; // nothing: the whole call fails
    };
    const std::vector<Case> cases = {
        {"8443", 8443}, {"", 80}, {" 81 ", 81}, {DASH, std::nullopt}, {"abc", std::nullopt}, {"80.5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        inventory_.exec("DELETE FROM devices; DELETE FROM web_services");
        const auto before = test::file_bytes(inventory_.db_path());
        test::LogCapture log;
        const MergeOutcome outcome =
            save({check("http://10.0.0.1", "10.0.0.1", "80"), check("http://new.lan", "new.lan", c.port)});
        if (c.stored) {
            expect_outcome(outcome, true, 2, 0);
            EXPECT_EQ(services("port").back(), std::to_string(*c.stored));
        } else {
            expect_outcome(outcome, false, 0, 0);
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].rfind("ERROR Error saving Pagethrum results: ", 0), 0u) << log.lines()[0];
            EXPECT_EQ(test::file_bytes(inventory_.db_path()), before);
        }
    }
}

TEST_F(SavePagethrumResults, RecordsWithoutUrlOrHostAreSkippedSilently)
{
    test::LogCapture log;
    expect_outcome(save({}), true, 0, 0);
    expect_outcome(save({check("", "10.0.0.1", "80"), check("http://10.0.0.1", "", "80")}), true, 0, 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(devices().empty());
}

} // namespace
} // namespace orvane
