#include "app/modules/weftline/net_snmp_walker.h"

#include "tests/support/child_mode.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

namespace orvane {
namespace {

// "--snmp-pass TABLE": snmpd's persistent pass protocol over a file of "OID TYPE VALUE" lines, one process for the
// agent's whole life (a process per request would outlast the walker's timeout): "get" or "getnext" and an OID
// on stdin, the variable asked for or the one after it as three lines, or NONE.
int snmp_pass_main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const auto parse = [](const QString& text) {
        Oid oid;
        for (const QString& part : text.split(QLatin1Char('.'), Qt::SkipEmptyParts))
            oid.push_back(part.toUInt());
        return oid;
    };
    std::vector<std::pair<Oid, QString>> rows;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            rows.emplace_back(parse(text.section(QLatin1Char(' '), 0, 0)), text);
    }
    std::sort(rows.begin(), rows.end());
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "PING") {
            std::cout << "PONG" << std::endl;
            continue;
        }
        std::string asked_text;
        if (!std::getline(std::cin, asked_text))
            break;
        if (command == "set") {
            std::string ignored;
            std::getline(std::cin, ignored);
            std::cout << "not-writable" << std::endl;
            continue;
        }
        const Oid asked = parse(QString::fromStdString(asked_text));
        const bool next = command == "getnext";
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
            return next ? row.first > asked : row.first == asked;
        });
        if (found == rows.end()) {
            std::cout << "NONE" << std::endl;
            continue;
        }
        const QString& line = found->second;
        std::cout << line.section(QLatin1Char(' '), 0, 0).toStdString() << '\n'
                  << line.section(QLatin1Char(' '), 1, 1).toStdString() << '\n'
                  << line.section(QLatin1Char(' '), 2).toStdString() << std::endl;
    }
    return 0;
}

const test::ChildMode pass_mode("--snmp-pass", snmp_pass_main);

int free_udp_port()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// Debian's snmpd on a loopback port of its own, serving a bridge forwarding table through the pass protocol.
class SnmpAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString snmpd = QStandardPaths::findExecutable(QStringLiteral("snmpd"), {"/usr/sbin", "/usr/bin"});
        if (snmpd.isEmpty())
            GTEST_SKIP() << "snmpd is not installed";
        const QString table = dir_.path().c_str() + QStringLiteral("/fdb.txt");
        QFile rows(table);
        ASSERT_TRUE(rows.open(QIODevice::WriteOnly));
        // Port 1 holds the gateway and the NAS, port 7 one television; one entry claims port -3.
        rows.write(".1.3.6.1.2.1.17.4.3.1.2.2.0.0.0.0.1 integer 1\n"
                   ".1.3.6.1.2.1.17.4.3.1.2.2.0.0.0.0.32 integer 1\n"
                   ".1.3.6.1.2.1.17.4.3.1.2.2.0.0.0.0.48 integer 7\n"
                   ".1.3.6.1.2.1.17.4.3.1.2.2.0.0.0.0.49 integer -3\n");
        rows.close();
        const QString conf = dir_.path().c_str() + QStringLiteral("/snmpd.conf");
        QFile config(conf);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("rocommunity orvane-ro 127.0.0.1\n"
                                    "pass_persist .1.3.6.1.2.1.17.4.3.1.2 %1 --snmp-pass %2\n")
                         .arg(QCoreApplication::applicationFilePath(), table)
                         .toUtf8());
        config.close();
        port_ = free_udp_port();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SNMP_PERSISTENT_DIR"), QString::fromStdString(dir_.path().string()));
        agent_.setProcessEnvironment(environment);
        agent_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        agent_.start(snmpd, {"-f", "-C", "-c", conf, "-Lf", "/dev/null", "-I", "-proxy,-smux",
                             QStringLiteral("udp:127.0.0.1:%1").arg(port_)});
        ASSERT_TRUE(agent_.waitForStarted(5000));
        // Ready once it answers.
        NetSnmpWalker walker;
        QElapsedTimer waited;
        waited.start();
        QString error = QStringLiteral("not asked");
        while (!error.isEmpty() && waited.elapsed() < 10'000 && agent_.state() == QProcess::Running) {
            error.clear();
            walker.walk(agent(), {1, 3, 6, 1, 2, 1, 1}, 1, error);
        }
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void TearDown() override
    {
        if (agent_.state() != QProcess::NotRunning) {
            agent_.terminate();
            if (!agent_.waitForFinished(3000)) {
                agent_.kill();
                agent_.waitForFinished(3000);
            }
        }
    }

    SnmpAgent agent(const QString& community = QStringLiteral("orvane-ro")) const
    {
        return {1, QStringLiteral("127.0.0.1"), port_, community};
    }

    test::TempBaseDir dir_;
    QProcess agent_;
    int port_ = 0;
};

TEST_F(SnmpAgentTest, TheForwardingTableIsReadFromARealAgent)
{
    NetSnmpWalker walker;
    const SwitchReport report = read_switch(walker, agent());
    EXPECT_EQ(report.macs_by_port, (std::map<int, QStringList>{{1, {"02:00:00:00:00:01", "02:00:00:00:00:20"}},
                                                                {7, {"02:00:00:00:00:30"}}}));
    EXPECT_EQ(report.problems, QStringList{"127.0.0.1: 1 entries that make no sense were left out"});
}

TEST_F(SnmpAgentTest, AWrongCommunityEndsWithAMessageAfterOneRetry)
{
    NetSnmpWalker walker;
    QElapsedTimer timer;
    timer.start();
    const SwitchReport report = read_switch(walker, agent(QStringLiteral("not-the-community")));
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(report.macs_by_port.empty());
    EXPECT_EQ(report.problems, QStringList{"127.0.0.1: no answer to SNMP (community or address wrong?)"});
}

TEST(SnmpGarbageTest, ReplyBytesThatAreNotSnmpEndAsNoAnswer)
{
    QUdpSocket liar;
    ASSERT_TRUE(liar.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&liar, &QUdpSocket::readyRead, &liar, [&liar] {
        while (liar.hasPendingDatagrams()) {
            const QNetworkDatagram request = liar.receiveDatagram();
            liar.writeDatagram(QByteArray("\x30\x82\xff\xff garbage", 13), request.senderAddress(), request.senderPort());
        }
    });
    std::vector<SnmpValue> values;
    QString error;
    std::atomic<bool> done{false};
    std::thread asker([&] {
        NetSnmpWalker walker;
        values = walker.walk({1, "127.0.0.1", liar.localPort(), "public"}, DOT1D_TP_FDB_PORT, 100, error);
        done = true;
    });
    // The liar answers from this thread's event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 8000));
    asker.join();
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(error, "127.0.0.1: no answer to SNMP (community or address wrong?)");
}

} // namespace
} // namespace orvane
