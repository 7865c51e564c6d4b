#include "app/gui/sentrova/notifier.h"

#include "tests/support/recording_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvane {
namespace {

using test::RecordingNotifier;

// A session bus of the test's own, on a socket in a temporary folder: nothing reaches the desktop's bus.
class PrivateBus final {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !folder_.isValid())
            return;
        QFile config(folder_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                         "<allow own=\"*\"/></policy></busconfig>\n")
                         .arg(folder_.path())
                         .toUtf8());
        config.close();
        daemon_.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000))
            return;
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 5000))
            return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    // A connection of its own to the bus.
    QDBusConnection connect(const QString& name)
    {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

// The desktop's notification service as the bus offers it; refuses every message when told to.
class FakeNotificationService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(bool refuse) : refuse_(refuse) {}

    struct Call {
        QString app;
        QString summary;
        QString body;
        int urgency = -1;
    };
    std::vector<Call> calls;

public Q_SLOTS:
    uint Notify(const QString& app, uint /*replaces_id*/, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& hints, int /*timeout*/)
    {
        calls.push_back({app, summary, body, hints.value(QStringLiteral("urgency")).toInt()});
        if (refuse_)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
        return static_cast<uint>(calls.size());
    }

private:
    bool refuse_;
};

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.running())
            GTEST_SKIP() << "dbus-daemon is not available to run a private session bus";
    }

    // Offers the service on a connection of its own.
    void offer_service(bool refuse)
    {
        service = std::make_unique<FakeNotificationService>(refuse);
        QDBusConnection connection = bus.connect(QStringLiteral("service"));
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), service.get(),
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    PrivateBus bus;
    std::unique_ptr<FakeNotificationService> service;
};

TEST_F(NotifierTest, TheDesktopsNotificationServiceGetsTheMessage)
{
    offer_service(false);
    auto tray = std::make_unique<RecordingNotifier>();
    RecordingNotifier* fallback = tray.get();
    SystemNotifier notifier(bus.connect(QStringLiteral("client")), std::move(tray));
    ASSERT_TRUE(notifier.bus().available());
    notifier.notify(QStringLiteral("gateway is down"), QStringLiteral("192.168.1.1: <No> reply & more"),
                    DesktopNotifier::Urgency::critical);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service->calls.empty(); }, 5000));
    EXPECT_EQ(service->calls[0].app, "Orvane");
    EXPECT_EQ(service->calls[0].summary, "gateway is down");
    EXPECT_EQ(service->calls[0].body, "192.168.1.1: &lt;No&gt; reply &amp; more") << "never read as markup";
    EXPECT_EQ(service->calls[0].urgency, 2);
    QTest::qWait(50);
    EXPECT_TRUE(fallback->notices.empty()) << "no second message in the tray";
}

TEST_F(NotifierTest, WithoutTheServiceTheTrayTellsInstead)
{
    auto tray = std::make_unique<RecordingNotifier>();
    RecordingNotifier* fallback = tray.get();
    SystemNotifier notifier(bus.connect(QStringLiteral("client")), std::move(tray));
    EXPECT_FALSE(notifier.bus().available());
    notifier.notify(QStringLiteral("nas is up again"), QStringLiteral("back"), DesktopNotifier::Urgency::information);
    ASSERT_EQ(fallback->notices.size(), 1u);
    EXPECT_EQ(fallback->notices[0].title, "nas is up again");
}

TEST_F(NotifierTest, AMessageTheServiceRefusesGoesToTheTray)
{
    offer_service(true);
    auto tray = std::make_unique<RecordingNotifier>();
    RecordingNotifier* fallback = tray.get();
    SystemNotifier notifier(bus.connect(QStringLiteral("client")), std::move(tray));
    notifier.notify(QStringLiteral("portal certificate"), QStringLiteral("9 days left"), DesktopNotifier::Urgency::warning);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fallback->notices.empty(); }, 5000));
    EXPECT_EQ(fallback->notices[0].text, "9 days left");
    EXPECT_EQ(service->calls.size(), 1u);
    EXPECT_EQ(service->calls[0].urgency, 1);
}

} // namespace
} // namespace orvane

#include "notifier_test.moc"
