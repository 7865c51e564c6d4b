#include "app/modules/mqtt/mqtt_publisher.h"

#include "app/core/logger.h"

#include <QCoreApplication>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace orvane {

namespace {

constexpr int KEEPALIVE_S = 30;
constexpr int QOS = 1;

// The library's global state, made once for the process before any client (its init is not thread-safe).
void init_library()
{
    static const int once = [] {
        mosquitto_lib_init();
        return 0;
    }();
    (void)once;
}

std::string error_text(int rc)
{
    return rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : std::string(mosquitto_strerror(rc));
}

} // namespace

MqttPublisher::MqttPublisher(const MqttSettings& settings)
    : runner_(mqtt_topic_name(settings.runner_id))
    , where_(settings.url.text().toStdString())
{
    init_library();
    const std::string client_id = "orvane-" + runner_ + "-" + std::to_string(::getpid());
    client_ = mosquitto_new(client_id.c_str(), true, this);
    if (!client_)
        throw MqttError("cannot make an MQTT client: " + error_text(MOSQ_ERR_ERRNO));
    const auto fail = [this](const std::string& what, int rc) {
        mosquitto_destroy(client_);
        client_ = nullptr;
        throw MqttError(what + ": " + error_text(rc));
    };
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, &MqttPublisher::on_connect);
    mosquitto_disconnect_callback_set(client_, &MqttPublisher::on_disconnect);
    mosquitto_reconnect_delay_set(client_, 1, 30, true);
    const std::string status = status_topic();
    if (const int rc = mosquitto_will_set(client_, status.c_str(), static_cast<int>(std::strlen(MQTT_OFFLINE)),
            MQTT_OFFLINE, QOS, true);
        rc != MOSQ_ERR_SUCCESS)
        fail("cannot set the MQTT last will", rc);
    if (settings.user) {
        const std::string user = settings.user->toStdString();
        const std::string password = settings.password.value_or(QString()).toStdString();
        if (const int rc = mosquitto_username_pw_set(client_, user.c_str(), settings.password ? password.c_str() : nullptr);
            rc != MOSQ_ERR_SUCCESS)
            fail("cannot set the MQTT user", rc);
    }
    if (settings.url.tls) {
        // The system's certificate authorities, and the broker's name checked against its certificate.
        if (const int rc = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1); rc != MOSQ_ERR_SUCCESS)
            fail("cannot set up TLS for MQTT", rc);
    }
    if (const int rc = mosquitto_loop_start(client_); rc != MOSQ_ERR_SUCCESS)
        fail("cannot start the MQTT network thread", rc);
    // A broker that is not there yet is no error: the network thread keeps trying.
    const std::string host = settings.url.host.toStdString();
    if (const int rc = mosquitto_connect_async(client_, host.c_str(), settings.url.port, KEEPALIVE_S);
        rc != MOSQ_ERR_SUCCESS) {
        warned_ = true;
        LOG_ERROR("MQTT broker {} not reachable ({}); trying again in the background", where_, error_text(rc));
    }
}

MqttPublisher::~MqttPublisher()
{
    if (!client_)
        return;
    if (connected_) {
        mosquitto_publish(client_, nullptr, status_topic().c_str(), static_cast<int>(std::strlen(MQTT_OFFLINE)),
            MQTT_OFFLINE, QOS, true);
        mosquitto_disconnect(client_);
    }
    // The network thread sends what is queued, then sees the disconnect and ends; forced when never connected.
    mosquitto_loop_stop(client_, !connected_);
    mosquitto_destroy(client_);
}

void MqttPublisher::publish(const MqttMessage& message)
{
    // Held while sending, so that a reconnect's republishing never sends an older payload after a newer one.
    const std::lock_guard lock(mutex_);
    if (message.retain) {
        const auto found = retained_.find(message.topic);
        if (found != retained_.end() && found->second == message.payload)
            return;
        // An empty retained payload deletes the topic: nothing to send again after a reconnect.
        if (message.payload.empty())
            retained_.erase(message.topic);
        else
            retained_[message.topic] = message.payload;
    }
    send(message);
}

void MqttPublisher::publish(const std::vector<MqttMessage>& messages)
{
    for (const MqttMessage& message : messages)
        publish(message);
}

void MqttPublisher::send(const MqttMessage& message)
{
    // While disconnected the message waits in retained_ for the next connect; nothing is queued for the network.
    if (!connected_)
        return;
    const int rc = mosquitto_publish(client_, nullptr, message.topic.c_str(), static_cast<int>(message.payload.size()),
        message.payload.data(), QOS, message.retain);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN)
        LOG_ERROR("MQTT publish to {} failed: {}", message.topic, error_text(rc));
}

void MqttPublisher::on_connect(struct mosquitto*, void* self, int rc)
{
    auto* publisher = static_cast<MqttPublisher*>(self);
    if (rc != 0) {
        // The broker answered but refused: a wrong user or password, a client it does not allow.
        LOG_ERROR("MQTT broker {} refused the connection: {}", publisher->where_, mosquitto_connack_string(rc));
        publisher->warned_ = true; // the disconnect that follows says nothing more
        return;
    }
    publisher->connected_ = true;
    publisher->warned_ = false;
    LOG_INFO("MQTT connected to {} as {}", publisher->where_, publisher->runner_);
    const std::lock_guard lock(publisher->mutex_);
    // "online" first, then every state, so a restarted broker has them all again.
    const std::string status = publisher->status_topic();
    publisher->send({status, MQTT_ONLINE});
    for (const auto& [topic, payload] : publisher->retained_)
        if (topic != status)
            publisher->send({topic, payload});
}

void MqttPublisher::on_disconnect(struct mosquitto*, void* self, int rc)
{
    auto* publisher = static_cast<MqttPublisher*>(self);
    publisher->connected_ = false;
    if (rc != 0 && !publisher->warned_.exchange(true))
        LOG_ERROR("MQTT broker {} not reachable ({}); trying again in the background", publisher->where_, error_text(rc));
}

} // namespace orvane
