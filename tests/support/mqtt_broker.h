#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace orvane::test {

// A mosquitto broker on 127.0.0.1 at a free port, started by the test, without persistence (a restart forgets
// every retained message). Optionally only for one user and password.
class MqttBroker final {
public:
    struct Login {
        std::string user;
        std::string password;
    };

    explicit MqttBroker(std::optional<Login> login = std::nullopt);
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    // Why the broker cannot run here (the binary is missing), for GTEST_SKIP; empty when it can.
    static std::string missing();

    // Starts it (again, on the same port) and waits until it accepts connections; false when it did not.
    bool start();
    void stop();
    int port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// A libmosquitto client subscribed to every topic (again after each reconnect) that records what arrives.
class MqttSubscriber final {
public:
    struct Received {
        std::string topic;
        std::string payload;
        bool retained = false;
    };

    explicit MqttSubscriber(int port, const std::optional<MqttBroker::Login>& login = std::nullopt);
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // The first message on the topic (with the payload, when given) received so far or within timeout_ms.
    std::optional<Received> wait_for(const std::string& topic, const std::optional<std::string>& payload,
        int timeout_ms);
    std::vector<Received> received() const;

private:
    static void on_connect(struct mosquitto* client, void* self, int rc);
    static void on_message(struct mosquitto* client, void* self, const mosquitto_message* message);

    struct mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Received> received_;
};

} // namespace orvane::test
