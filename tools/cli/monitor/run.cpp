#include "tools/cli/monitor/run.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/alerts/alert_dispatch.h"
#include "app/modules/bulwarx/audit_scheduler.h"
#include "app/modules/bulwarx/finding_export.h"
#include "app/modules/mqtt/mqtt_bridge.h"
#include "app/modules/sentrova/monitor_alerts.h"
#include "app/modules/sentrova/monitor_export.h"
#include "app/modules/sentrova/monitor_runner.h"
#include "app/modules/sentrova/monitor_scheduler.h"
#include "app/modules/sentrova/monitor_store.h"
#include "app/modules/watch/watch_alert.h"
#include "app/modules/watch/watch_export.h"
#include "tools/cli/cli.h"
#include "tools/cli/cli_support.h"
#include "tools/cli/monitor/metrics.h"

#include <QDateTime>
#include <QEventLoop>
#include <QSysInfo>
#include <QTimer>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

namespace orvane::cli {

namespace {

constexpr const char* RUN_USAGE = "usage: orvane-cli monitor run [--metrics [ADDR:]PORT] [--site NAME]"
                                  " [--mqtt mqtt://HOST[:PORT] [--mqtt-user USER]]";

// The stored monitors as this process last read them: the names for the printed lines and the metrics' labels.
class MonitorBook final {
public:
    MonitorBook(MonitorStore& store, MonitorMetrics* metrics) : store_(store), metrics_(metrics) {}

    // Reads the monitors again and drops the series of those that are gone or renamed.
    void refresh()
    {
        std::vector<Monitor> monitors;
        try {
            monitors = store_.monitors();
        } catch (const std::exception& e) {
            LOG_ERROR("Error loading monitors: {}", e.what());
            return;
        }
        known_.clear();
        for (const Monitor& monitor : monitors)
            known_[monitor.id] = monitor;
        if (metrics_)
            metrics_->keep_only(monitors);
    }

    // The monitor, read again once when it is new to this process; none when it is already gone.
    const Monitor* find(qint64 monitor_id)
    {
        if (known_.count(monitor_id) == 0)
            refresh();
        const auto found = known_.find(monitor_id);
        return found == known_.end() ? nullptr : &found->second;
    }

    // The series of what was checked before this run, so that a scrape right after a restart has them.
    void restore_metrics()
    {
        if (!metrics_)
            return;
        try {
            for (const MonitorStatus& status : store_.statuses(QDateTime::currentMSecsSinceEpoch())) {
                if (!status.last)
                    continue;
                Heartbeat last = *status.last;
                last.cert_days_left = status.cert_days_left;
                metrics_->record(status.monitor, last);
            }
        } catch (const std::exception& e) {
            LOG_ERROR("Error loading monitors: {}", e.what());
        }
    }

    void record(const Heartbeat& heartbeat)
    {
        if (!metrics_)
            return;
        if (const Monitor* monitor = find(heartbeat.monitor_id))
            metrics_->record(*monitor, heartbeat);
    }

    std::size_t size() const { return known_.size(); }

private:
    MonitorStore& store_;
    MonitorMetrics* metrics_;
    std::map<qint64, Monitor> known_;
};

} // namespace

int run_monitors(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Options: each once, each with its value.
    std::optional<MetricsAddress> address;
    std::string site;
    std::optional<MqttSettings> mqtt;
    std::optional<QString> mqtt_user;
    std::set<std::string> given;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (i + 1 == args.size() || !given.insert(option).second
            || (option != "--metrics" && option != "--site" && option != "--mqtt" && option != "--mqtt-user")) {
            err << RUN_USAGE << '\n';
            return EXIT_USAGE;
        }
        const std::string& value = args[i + 1];
        if (option == "--metrics") {
            address = parse_metrics_address(value);
            if (!address) {
                err << "Invalid Input: --metrics takes [ADDR:]PORT, an IPv4 address and a port from 0 to 65535, e.g."
                       " 127.0.0.1:9464.\n";
                return EXIT_USAGE;
            }
        } else if (option == "--site") {
            if (!is_valid_site_name(value)) {
                err << "Invalid Input: --site takes a name of 1 to " << SITE_NAME_MAX
                    << " letters (A-Z, a-z), digits, '-', '_' or '.', e.g. home-lab.\n";
                return EXIT_USAGE;
            }
            site = value;
        } else if (option == "--mqtt") {
            QString why;
            const auto url = parse_mqtt_url(QString::fromStdString(value), &why);
            if (!url) {
                err << "Invalid Input: --mqtt " << why.toStdString() << ".\n";
                return EXIT_USAGE;
            }
            mqtt = MqttSettings{*url, QSysInfo::machineHostName(), std::nullopt, std::nullopt};
        } else {
            if (value.empty()) {
                err << RUN_USAGE << '\n';
                return EXIT_USAGE;
            }
            mqtt_user = QString::fromStdString(value);
        }
    }
    if (!site.empty() && !address) {
        err << "Invalid Input: --site names the site in the metrics; give --metrics too.\n";
        return EXIT_USAGE;
    }
    if (mqtt_user && !mqtt) {
        err << "Invalid Input: --mqtt-user needs --mqtt.\n";
        return EXIT_USAGE;
    }

    std::unique_ptr<MonitorStore> store;
    try {
        init_db();
        store = std::make_unique<MonitorStore>();
    } catch (const std::exception& e) {
        LOG_ERROR("Error opening the inventory: {}", e.what());
        return EXIT_FAILURE_RUN;
    }
    // The checks still run and report; only their history is lost, and the log says so once here.
    if (const auto refusal = inventory_refusal())
        LOG_ERROR("Checks run, but their heartbeats are not stored: {}", refusal->toStdString());
    std::unique_ptr<MonitorMetrics> metrics;
    if (address) {
        try {
            metrics = std::make_unique<MonitorMetrics>(*address, site);
        } catch (const std::exception& e) {
            err << "orvane-cli: " << e.what() << '\n';
            return EXIT_FAILURE_RUN;
        }
        address->port = metrics->port();
        LOG_INFO("Serving monitor metrics on http://{}/metrics", address->text());
    }

    MonitorBook book(*store, metrics.get());
    book.refresh();
    book.restore_metrics();
    LOG_INFO("Starting Sentrova monitoring of {} monitors", book.size());

    MonitorRunner runner(engine());
    // Beside the window or another run on the same inventory, one of them checks; the log says which.
    runner.set_holder_name(QStringLiteral("orvane-cli monitor run"));
    QEventLoop loop;
    QObject::connect(&runner, &MonitorRunner::heartbeat_recorded, &loop,
        [&book](const Heartbeat& heartbeat) { book.record(heartbeat); });
    // The alert channels: their deliveries run on the queue's thread, never in the way of a check.
    AlertDispatch alerts(engine(), system_secret_store());
    const auto send_alert = [&alerts](const Monitor& monitor, const MonitorAlert& alert) {
        if (!monitor.notify)
            return;
        alerts.reload();
        alerts.alert(alert_message(alert, QDateTime::currentMSecsSinceEpoch(), &monitor));
    };
    QObject::connect(&runner, &MonitorRunner::state_changed, &loop,
        [&book, &out](const Heartbeat& heartbeat, std::optional<HeartbeatState>) {
            const Monitor* monitor = book.find(heartbeat.monitor_id);
            const auto name = monitor ? std::optional<QString>(monitor->name) : std::nullopt;
            out << state_change_json(heartbeat, name).dump() << std::endl;
        });
    // What the alert rules (flapping, maintenance windows, parents) let through.
    QObject::connect(&runner, &MonitorRunner::alert_raised, &loop, send_alert);
    // The watched networks' changes go out beside the monitors' states, one JSON line each; "alert" says whether
    // the user asked to hear about it (an unknown newcomer, a device marked to alert when offline), and such an
    // alert goes to the channels too.
    QObject::connect(&runner, &MonitorRunner::change_recorded, &loop, [&out, &alerts](const DeviceEvent& event) {
        nlohmann::ordered_json line = device_event_json(event);
        std::optional<WatchAlert> alert;
        try {
            alert = get_db([&](Session& session) { return watch_alert(session, event); });
            line["alert"] = alert.has_value();
        } catch (const std::exception& e) {
            LOG_ERROR("Error reading the device of a change: {}", e.what());
            line["alert"] = nullptr;
        }
        out << line.dump() << std::endl;
        if (alert) {
            alerts.reload();
            alerts.alert(watch_alert_message(*alert, event, QDateTime::currentMSecsSinceEpoch()));
        }
    });
    QObject::connect(&runner, &MonitorRunner::certificate_threshold_crossed, &loop,
        [](qint64 monitor_id, int days_left, int threshold_days) {
            LOG_INFO("Certificate of monitor {} expires in {} days (threshold {} days)", monitor_id, days_left,
                threshold_days);
        });
    // The scheduled security checks run beside the monitors, in the program that holds the lease; a new high
    // finding, or one that came back, is printed and goes to the channels.
    AuditScheduler audits([] { return QDateTime::currentMSecsSinceEpoch(); });
    QObject::connect(&audits, &AuditScheduler::finding_recorded, &loop, [&out, &alerts](const FindingEvent& event) {
        out << finding_event_json(event).dump() << std::endl;
        alerts.reload();
        alerts.alert(alert_message(finding_alert(event), QDateTime::currentMSecsSinceEpoch()));
    });
    QObject::connect(&runner, &MonitorRunner::lease_changed, &loop, [&audits](bool checking) {
        if (checking)
            audits.start();
        else
            audits.stop();
    });
    if (metrics) {
        QObject::connect(&runner, &MonitorRunner::lateness_measured, &loop,
            [&metrics](qint64 lateness_ms) { metrics->set_lateness(static_cast<double>(lateness_ms) / 1000.0); });
    }
    // Follows removals and renames by other programs even while nothing is checked.
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&book] { book.refresh(); });
    refresh.start(static_cast<int>(MonitorScheduler::RELOAD_EVERY_MS));
    // MQTT: states, latencies and presence to the broker, from libmosquitto's thread; nothing here waits for it.
    std::unique_ptr<MqttPublisher> mqtt_publisher;
    std::unique_ptr<MqttBridge> mqtt_bridge;
    if (mqtt) {
        if (mqtt_user) {
            mqtt->user = mqtt_user;
            try {
                mqtt->password = mqtt_password(*system_secret_store());
            } catch (const std::exception& e) {
                LOG_ERROR("Error reading the MQTT password: {}", e.what());
            }
        }
        try {
            mqtt_publisher = std::make_unique<MqttPublisher>(*mqtt);
        } catch (const std::exception& e) {
            err << "orvane-cli: " << e.what() << '\n';
            return EXIT_FAILURE_RUN;
        }
        mqtt_bridge = std::make_unique<MqttBridge>(*mqtt_publisher);
        LOG_INFO("Publishing monitor states to MQTT broker {} as {}", mqtt->url.text().toStdString(),
            mqtt_publisher->status_topic());
        const auto sync = [&store, bridge = mqtt_bridge.get()] {
            try {
                bridge->sync_monitors(store->monitors());
            } catch (const std::exception& e) {
                LOG_ERROR("Error loading monitors: {}", e.what());
            }
        };
        sync();
        QObject::connect(&runner, &MonitorRunner::heartbeat_recorded, &loop,
            [sync, bridge = mqtt_bridge.get()](const Heartbeat& heartbeat) {
                if (!bridge->knows(heartbeat.monitor_id))
                    sync();
                bridge->heartbeat(heartbeat);
            });
        QObject::connect(&runner, &MonitorRunner::change_recorded, &loop,
            [bridge = mqtt_bridge.get()](const DeviceEvent& event) { bridge->device_event(event); });
        QObject::connect(&refresh, &QTimer::timeout, &loop, sync);
    }

    InterruptWatch watch(
        [&] {
            LOG_INFO("Stopping Sentrova monitoring");
            audits.stop();
            runner.stop();
            if (metrics)
                metrics->stop_serving();
            loop.quit();
        },
        true);
    runner.start();
    loop.exec();
    audits.stop();
    runner.stop();
    return EXIT_OK;
}

} // namespace orvane::cli
