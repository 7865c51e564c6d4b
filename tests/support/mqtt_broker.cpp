#include "tests/support/mqtt_broker.h"

#include "tests/support/tcp_listeners.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <mosquitto.h>

#include <chrono>

#include <pwd.h>
#include <unistd.h>

namespace orvane::test {

namespace {

QString broker_binary()
{
    return QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/bin")});
}

} // namespace

std::string MqttBroker::missing()
{
    return broker_binary().isEmpty() ? "the mosquitto broker is not installed (scripts/packages.txt)" : "";
}

MqttBroker::MqttBroker(std::optional<Login> login) : port_(closed_port())
{
    // As root the broker would drop to its own user, which cannot read this test's private folder.
    const passwd* self = ::getpwuid(::geteuid());
    QString config = QStringLiteral("user %1\nlistener %2 127.0.0.1\npersistence false\nlog_dest stderr\n")
                         .arg(QString::fromLocal8Bit(self ? self->pw_name : "root"))
                         .arg(port_);
    if (login) {
        const QString passwords = dir_.filePath(QStringLiteral("passwords"));
        QProcess::execute(QStringLiteral("mosquitto_passwd"),
            {QStringLiteral("-b"), QStringLiteral("-c"), passwords, QString::fromStdString(login->user),
                QString::fromStdString(login->password)});
        config += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwords);
    } else {
        config += QStringLiteral("allow_anonymous true\n");
    }
    QFile file(dir_.filePath(QStringLiteral("mosquitto.conf")));
    if (file.open(QIODevice::WriteOnly))
        file.write(config.toUtf8());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

MqttBroker::~MqttBroker()
{
    stop();
}

bool MqttBroker::start()
{
    process_.start(broker_binary(), {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
    if (!process_.waitForStarted())
        return false;
    const QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
        if (probe.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void MqttBroker::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

MqttSubscriber::MqttSubscriber(int port, const std::optional<MqttBroker::Login>& login)
{
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(client_, &MqttSubscriber::on_connect);
    mosquitto_message_callback_set(client_, &MqttSubscriber::on_message);
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    if (login)
        mosquitto_username_pw_set(client_, login->user.c_str(), login->password.c_str());
    mosquitto_loop_start(client_);
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
}

MqttSubscriber::~MqttSubscriber()
{
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

void MqttSubscriber::on_connect(struct mosquitto* client, void*, int rc)
{
    if (rc == 0)
        mosquitto_subscribe(client, nullptr, "#", 1);
}

void MqttSubscriber::on_message(struct mosquitto*, void* self, const mosquitto_message* message)
{
    auto* subscriber = static_cast<MqttSubscriber*>(self);
    {
        const std::lock_guard lock(subscriber->mutex_);
        subscriber->received_.push_back({message->topic,
            std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
            message->retain});
    }
    subscriber->arrived_.notify_all();
}

std::optional<MqttSubscriber::Received> MqttSubscriber::wait_for(const std::string& topic,
    const std::optional<std::string>& payload, int timeout_ms)
{
    std::unique_lock lock(mutex_);
    std::optional<Received> found;
    arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        for (const Received& message : received_) {
            if (message.topic == topic && (!payload || message.payload == *payload)) {
                found = message;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<MqttSubscriber::Received> MqttSubscriber::received() const
{
    const std::lock_guard lock(mutex_);
    return received_;
}

} // namespace orvane::test
