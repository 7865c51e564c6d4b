#include "tests/gui/shell/page_tour.h"

#include "app/gui/bulwarx/page.h"
#include "app/gui/echolark/page.h"
#include "app/gui/holdmere/page.h"
#include "app/gui/pagethrum/page.h"
#include "app/gui/sentrova/page.h"
#include "app/gui/sockwell/page.h"
#include "app/gui/weftline/map_scene.h"
#include "app/gui/weftline/map_view.h"
#include "app/gui/weftline/page.h"
#include "app/modules/weftline/map_store.h"
#include "app/modules/bulwarx/finding_store.h"
#include "app/modules/bulwarx/rules.h"
#include "app/modules/holdmere/device_events.h"
#include "app/modules/sentrova/monitor_store.h"
#include "tests/support/inventory_seed.h"
#include "tests/support/map_seed.h"
#include "tests/support/monitor_seed.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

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
    std::vector<qint64> device_ids;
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
        device_ids.push_back(id);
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
    seed_monitors();
    seed_map();
    {
        // A switch the network does not show, with the media player hung under it by hand.
        Session session = SessionLocal();
        const StoredMap map = MapStore::load(session);
        for (const StoredNode& node : map.nodes) {
            if (node.node.ips.contains(QStringLiteral("192.168.1.42"))) {
                const QString hub = MapStore::add_placeholder(session, QStringLiteral("Living-room switch"),
                                                              node.parent_key);
                MapStore::set_parent(session, node.node.key, hub);
            }
        }
    }
    seed_findings(device_ids);
    seed_changes(device_ids);
    // The monitors' next checks answer as their history does, without the network.
    auto checker = std::make_shared<ScriptedChecker>([](const Monitor& monitor) {
        CheckOutcome outcome;
        outcome.state = monitor.target == QLatin1String("192.168.1.42") ? HeartbeatState::down : HeartbeatState::up;
        if (outcome.state == HeartbeatState::up)
            outcome.latency_ms = 2.4;
        outcome.message = outcome.state == HeartbeatState::up ? QStringLiteral("OK") : QStringLiteral("No reply");
        return outcome;
    });
    window_ = std::make_unique<MainWindow>(checker, std::make_shared<SystemMonitorClock>());
    fill_pages();
}

PageTour::~PageTour() = default;

void PageTour::seed_changes(const std::vector<qint64>& device_ids)
{
    constexpr qint64 MINUTE_MS = 60'000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    struct Change {
        qint64 minutes_ago;
        ChangeKind kind;
        int device; // index into device_ids; -1 for a network's own change
        const char* detail;
    };
    const Change changes[] = {
        {4 * 24 * 60, ChangeKind::network_unreachable, -1, "10.9.0.0/24 answered nothing"},
        {2 * 24 * 60, ChangeKind::certificate_changed, 1, "issuer: Let's Encrypt R3 -> Let's Encrypt R11"},
        {26 * 60, ChangeKind::name_changed, 1, "nas.home.arpa -> nas-storage-primary.home.arpa"},
        {5 * 60, ChangeKind::address_changed, 0, "192.168.1.254 -> 192.168.1.1"},
        {3 * 60, ChangeKind::new_device, 2, "living-room-media-player.home.arpa"},
        {50, ChangeKind::device_left, 1, "Not seen in 3 sweeps"},
        {14, ChangeKind::device_back, 1, "Away for 36 minutes"},
        {2, ChangeKind::port_opened, 2, "8080/tcp"},
    };
    Session session = SessionLocal();
    for (const Change& change : changes) {
        Device device;
        if (change.device >= 0) {
            device = *session.first<Device>("WHERE id = ?", {device_ids[static_cast<std::size_t>(change.device)]});
        }
        add_device_event(session, change.kind, now - change.minutes_ago * MINUTE_MS, device,
                         QString::fromUtf8(change.detail));
    }
    // The gateway present all along, the NAS back a quarter of an hour ago, the media player new three hours ago.
    const auto span = [&](std::size_t device, qint64 since_minutes, qint64 until_minutes, bool open) {
        auto presence = std::make_shared<PresenceSpan>();
        presence->device_id = device_ids[device];
        presence->since = now - since_minutes * MINUTE_MS;
        presence->until = now - until_minutes * MINUTE_MS;
        presence->missed = open ? 0 : 3;
        presence->open = open ? 1 : 0;
        session.add(presence);
    };
    span(0, 6 * 60, 0, true);
    span(1, 3 * 24 * 60, 86, false);
    span(1, 14, 0, true);
    span(2, 3 * 60, 0, true);
    session.commit();
}

// A month of history for a few monitors: one with a short outage today, one down now after flapping, a web
// service whose certificate runs out soon, and a paused one.
void PageTour::seed_monitors()
{
    constexpr qint64 MINUTE_MS = 60'000;
    constexpr qint64 DAY_MS = 24 * 60 * MINUTE_MS;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    MonitorStore store;
    struct Sample {
        const char* name;
        MonitorKind kind;
        const char* target;
        int port;
        double base_ms;
        std::function<HeartbeatState(qint64 age_ms)> state;
    };
    const auto outage = [](qint64 from, qint64 to) {
        return [from, to](qint64 age) { return age >= from && age < to ? HeartbeatState::down : HeartbeatState::up; };
    };
    const Sample samples[] = {
        {"gateway.home.arpa", MonitorKind::host, "192.168.1.1", 0, 1.8, outage(5 * 60 * MINUTE_MS, 5 * 60 * MINUTE_MS + 25 * MINUTE_MS)},
        {"NAS HTTPS", MonitorKind::port, "192.168.1.20", 443, 6.5, outage(9 * DAY_MS, 9 * DAY_MS + 3 * 60 * MINUTE_MS)},
        {"Storage Manager", MonitorKind::web, "https://192.168.1.20/", 0, 140.0,
         [](qint64 age) { return (age / (97 * MINUTE_MS)) % 11 == 3 ? HeartbeatState::warning : HeartbeatState::up; }},
        {"living-room-media-player", MonitorKind::host, "192.168.1.42", 0, 12.0,
         [](qint64 age) {
             if (age < 40 * MINUTE_MS)
                 return HeartbeatState::down;
             return (age / (45 * MINUTE_MS)) % 7 == 2 ? HeartbeatState::down : HeartbeatState::up;
         }},
        {"printer.home.arpa", MonitorKind::host, "192.168.1.60", 0, 3.0, outage(2 * DAY_MS, 3 * DAY_MS)},
    };
    std::vector<Heartbeat> beats;
    for (const Sample& sample : samples) {
        Monitor monitor;
        monitor.name = QString::fromLatin1(sample.name);
        monitor.kind = sample.kind;
        monitor.target = QString::fromLatin1(sample.target);
        monitor.port = sample.port;
        monitor.id = store.add_monitor(monitor);
        if (monitor.name == QLatin1String("printer.home.arpa"))
            store.set_paused(monitor.id, true);
        // Every minute today, every quarter of an hour before: the chart's windows all have something to show.
        for (qint64 age = 30 * DAY_MS; age > 0; age -= age > DAY_MS ? 15 * MINUTE_MS : MINUTE_MS) {
            if (monitor.name == QLatin1String("printer.home.arpa") && age < 2 * 60 * MINUTE_MS)
                break; // paused two hours ago
            Heartbeat beat;
            beat.monitor_id = monitor.id;
            beat.checked_at_ms = now - age;
            beat.state = sample.state(age);
            // A slow daily swing, some jitter and a rare spike, as a real network shows.
            const double wave = std::sin(static_cast<double>(age) / (4 * 60 * MINUTE_MS)) + 1.0;
            quint64 mixed = static_cast<quint64>(age / MINUTE_MS + monitor.id * 7919) * 0x9E3779B97F4A7C15ULL;
            mixed ^= mixed >> 29;
            mixed *= 0xBF58476D1CE4E5B9ULL;
            mixed ^= mixed >> 32;
            const double jitter = static_cast<double>(mixed % 1000) / 1000.0;
            if (beat.state != HeartbeatState::down)
                beat.latency_ms = sample.base_ms * (0.8 + 0.2 * wave + 0.25 * jitter + (jitter > 0.985 ? 1.5 : 0.0));
            beat.message = beat.state == HeartbeatState::down ? QStringLiteral("No reply")
                : beat.state == HeartbeatState::warning        ? QStringLiteral("TLS Warning: self-signed certificate")
                                                               : QStringLiteral("OK");
            if (sample.kind == MonitorKind::web)
                beat.cert_days_left = 12 + static_cast<int>(age / DAY_MS);
            beats.push_back(beat);
        }
    }
    seed_heartbeats(beats);
}

void PageTour::seed_findings(const std::vector<qint64>& device_ids)
{
    FindingStore store;
    const QString at = QStringLiteral("2024-05-03 10:02:17");
    for (std::size_t i = 0; i < 2 && i < device_ids.size(); ++i) {
        const QString ip = QString::fromLatin1(HOSTS[i].ip);
        store.record(device_ids[i], {{FindingSource::tls, 443}},
                     {make_finding(QStringLiteral("tls-tls10"), ip, 443,
                                   QStringLiteral("The server chose TLS 1.0 when offered only TLS 1.0 (%1)").arg(at)),
                      make_finding(QStringLiteral("tls-self-signed"), ip, 443,
                                   QStringLiteral("CN=%1, issued by itself, valid until 2026-01-31").arg(ip)),
                      make_finding(QStringLiteral("tls-des-cipher"), ip, 443,
                                   QStringLiteral("TLS_RSA_WITH_3DES_EDE_CBC_SHA accepted under TLS 1.2"))},
                     at);
        store.record(device_ids[i], {{FindingSource::ssh, 22}},
                     {make_finding(QStringLiteral("ssh-weak-kex"), ip, 22,
                                   QStringLiteral("SSH-2.0-dropbear_2019.78 offers diffie-hellman-group1-sha1")),
                      make_finding(QStringLiteral("ssh-weak-mac"), ip, 22, QStringLiteral("Offers hmac-sha1, hmac-md5"))},
                     at);
    }
}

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
    window_->switch_page(index, window_->nav_button_of(index));
    if (index == 3) {
        auto* holdmere = static_cast<HoldmerePage*>(window_->holdmere_page);
        holdmere->table->selectRow(1);
    }
    if (window_->content_area->widget(index) == window_->weftline_page) {
        auto* map = static_cast<WeftlinePage*>(window_->weftline_page);
        QApplication::processEvents();
        map->view->fit_all();
        for (const StoredNode& node : map->scene()->map().nodes) {
            if (node.node.ips.contains(QStringLiteral("192.168.1.20")))
                map->select_node(node.node.key);
        }
    }
    if (window_->content_area->widget(index) == window_->sentrova_page) {
        auto* sentrova = static_cast<SentrovaPage*>(window_->sentrova_page);
        sentrova->refresh();
        sentrova->monitor_table->selectRow(3); // down now, after a day of short outages
    }
    if (window_->content_area->widget(index) == window_->bulwarx_page) {
        auto* bulwarx = static_cast<BulwarxPage*>(window_->bulwarx_page);
        bulwarx->findings_table->selectRow(1);
    }
    // Layouts settle over a few passes of the event loop (wrapped lines, scroll bars appearing).
    for (int pass = 0; pass < 5; ++pass) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

} // namespace orvane::test
