#pragma once

#include <QString>

#include <optional>

namespace orvane {

class SecretStore;

// Where the states go: mqtt://HOST[:PORT] (1883 by default) or mqtts://HOST[:PORT] (TLS, 8883 by default).
struct MqttUrl {
    QString host;
    int port = 1883;
    bool tls = false;

    // "mqtt://127.0.0.1:1883", for the log; never holds a user or password.
    QString text() const;
};

// The URL, or the reason it is refused (a sentence for the user) in `error`.
std::optional<MqttUrl> parse_mqtt_url(const QString& text, QString* error);

// How the publisher reaches its broker and names itself there.
struct MqttSettings {
    MqttUrl url;
    // The runner's name in the topics (orvane/<runner>/status); sanitised by the publisher.
    QString runner_id;
    std::optional<QString> user;
    std::optional<QString> password;
};

// The environment variable that carries the broker's password to orvane-cli monitor run (never the command line).
inline constexpr const char* MQTT_PASSWORD_ENV = "ORVANE_MQTT_PASSWORD";
// The key of the broker's password in the secret store.
inline constexpr const char* MQTT_PASSWORD_KEY = "mqtt-password";

// The password for the broker: the environment variable's when set, else the secret store's, else none.
std::optional<QString> mqtt_password(SecretStore& secrets);

} // namespace orvane
