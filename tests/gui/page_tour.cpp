#include "tests/gui/page_tour.h"

#include "app/gui/echolark_page.h"
#include "app/gui/holdmere_page.h"
#include "app/gui/pagethrum_page.h"
#include "app/gui/sockwell_page.h"
#include "tests/support/inventory_seed.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane::test {

namespace {

struct SampleHost {
    const char* ip;
    const char* name;
    const char* mac;
    const char* vendor;
};

const SampleHost HOSTS[] = {
    {"192.168.1.1", "gateway.home.arpa", "a4:91:b1:0c:22:f0", "Technicolor CH USA Inc."},
    {"192.168.1.20", "nas-storage-primary.home.arpa", "00:11:32:aa:bb:cc", "Synology Incorporated"},
    {"192.168.1.42", "living-room-media-player.home.arpa", "b8:27:eb:12:34:56", "Raspberry Pi Foundation"},
};

} // namespace

PageTour::PageTour()
    : server_([](const TestHttpRequest& request) {
        return http_response(request, 200, "OK", {{"Server", "nginx/1.24.0"}, {"Content-Type", "text/html"}},
                             "<html><head><title>Storage Manager</title></head></html>");
    })
{
    for (const SampleHost& host : HOSTS) {
        const qint64 id = seed_device([&](Device& d) {
            d.ip_address = QString::fromLatin1(host.ip);
            d.name = QString::fromLatin1(host.name);
            d.mac_address = QString::fromLatin1(host.mac);
            d.vendor = QString::fromLatin1(host.vendor);
            d.status = QStringLiteral("Online");
            d.device_type = QStringLiteral("Server");
            d.detected_hostname = QString::fromLatin1(host.name);
            d.discovery_source = QStringLiteral("Reverse DNS");
            d.confidence = QStringLiteral("Medium");
            d.first_seen = QStringLiteral("2024-05-01 14:03:09");
            d.last_seen = QStringLiteral("2024-05-02 09:12:44");
            d.tags = QStringLiteral("lab, storage");
        });
        for (const int port : {22, 443}) {
            seed_port([&](OpenPort& p) {
                p.device_id = id;
                p.ip_address = QString::fromLatin1(host.ip);
                p.port = port;
                p.service_guess = port == 22 ? QStringLiteral("SSH") : QStringLiteral("HTTPS");
                p.last_seen = QStringLiteral("2024-05-02 09:12:44");
            });
        }
        seed_web_service([&](WebService& w) {
            w.device_id = id;
            w.url = QStringLiteral("https://") + QString::fromLatin1(host.ip);
            w.status = QStringLiteral("TLS Warning");
            w.http_code = QStringLiteral("200");
            w.page_title = QStringLiteral("Storage Manager");
            w.last_checked = QStringLiteral("2024-05-02 09:15:02");
        });
    }
    window_ = std::make_unique<MainWindow>();
    fill_pages();
}

PageTour::~PageTour() = default;

void PageTour::fill_pages()
{
    auto* echolark = static_cast<EcholarkPage*>(window_->echolark_page);
    for (const SampleHost& host : HOSTS) {
        HostRecord record;
        record.ip = QString::fromLatin1(host.ip);
        record.hostname = QString::fromLatin1(host.name);
        record.display_name = record.hostname;
        record.confidence = QStringLiteral("Medium");
        record.source = QStringLiteral("Reverse DNS");
        record.response_time = 1.37;
        record.last_seen = QStringLiteral("2024-05-02 09:12:44");
        echolark->add_host_to_table(record);
        echolark->update_mac(record.ip, QString::fromLatin1(host.mac), QString::fromLatin1(host.vendor));
    }
    echolark->table->selectRow(1);

    auto* sockwell = static_cast<SockwellPage*>(window_->sockwell_page);
    for (const int port : {22, 80, 443, 8080}) {
        PortScanRecord record;
        record.ip = QStringLiteral("192.168.1.20");
        record.port = port;
        record.service = port == 8080 ? QStringLiteral("HTTP Alternate") : QStringLiteral("HTTPS");
        record.response_time = 0.42;
        record.last_checked = QStringLiteral("2024-05-02 09:13:10");
        sockwell->add_port_to_table(record);
    }
    sockwell->ip_input->setEditText(QStringLiteral("192.168.1.20"));

    auto* pagethrum = static_cast<PagethrumPage*>(window_->pagethrum_page);
    pagethrum->url_input->setText(server_.url("/"));
    pagethrum->start_check();
    ASSERT_TRUE(QTest::qWaitFor([pagethrum] { return pagethrum->btn_start->isEnabled(); }, 20000));
}

void PageTour::show_page(int index, const QSize& size)
{
    window_->resize(size);
    window_->show();
    window_->switch_page(index, window_->nav_buttons.at(index));
    if (index == 3) {
        auto* holdmere = static_cast<HoldmerePage*>(window_->holdmere_page);
        holdmere->table->selectRow(1);
    }
    // Layouts settle over a few passes of the event loop (wrapped lines, scroll bars appearing).
    for (int pass = 0; pass < 5; ++pass) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

} // namespace orvane::test
