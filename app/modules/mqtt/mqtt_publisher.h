#pragma once

#include "app/modules/mqtt/mqtt_messages.h"
#include "app/modules/mqtt/mqtt_settings.h"

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

struct mosquitto;

namespace orvane {

// The publisher could not be set up (TLS settings, the client library); the text is for the user.
class MqttError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A client of one broker on libmosquitto's own network thread. It connects in the background with a last will of
// "offline" on its status topic, says "online" once connected, and reconnects by itself (1 s, doubling up to 30 s)
// when the broker goes away. publish() never waits for the network: retained messages are also kept here and sent
// again after each reconnect, so a restarted broker without persistence gets every state back.
class MqttPublisher final {
public:
    explicit MqttPublisher(const MqttSettings& settings);
    // Says "offline" on the status topic and disconnects (a clean disconnect does not fire the last will).
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Safe from any thread. A retained message equal to the last one under its topic is not sent again.
    void publish(const MqttMessage& message);
    void publish(const std::vector<MqttMessage>& messages);

    bool connected() const { return connected_.load(); }
    const std::string& runner() const { return runner_; }
    std::string status_topic() const { return mqtt_status_topic(runner_); }

private:
    static void on_connect(struct mosquitto* client, void* self, int rc);
    static void on_disconnect(struct mosquitto* client, void* self, int rc);
    void send(const MqttMessage& message);

    std::string runner_;
    std::string where_; // the URL for the log
    struct mosquitto* client_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<bool> warned_{false}; // the broker's absence is logged once until it answers again
    std::mutex mutex_;
    std::map<std::string, std::string> retained_; // topic -> payload, as last published
};

} // namespace orvane
