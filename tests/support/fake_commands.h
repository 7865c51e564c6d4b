#pragma once

#include "app/modules/echolark/device_lookup.h"
#include "app/modules/echolark/host_name_query.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace orvane::test {

// Shell scripts named `ping` and `arp` in a temporary folder that comes first on PATH while this lives, so a
// sweep reaches no network: its TCP probe tries no port either, unless the test names some. Each ping appends
// "start {ip} {pid}" to a log, and "end {ip}" when it gets to its answer without being killed.
class FakeCommands final {
public:
    struct PingAnswer {
        QString output;
        int exit_code = 0;
        double delay_s = 0.0;
    };

    // A Linux-style echo reply; ttl_upper prints "TTL=64" instead of "ttl=64".
    static PingAnswer reply(const QString& ip, double delay_s = 0.0, bool ttl_upper = false);
    // No reply: exit status 1.
    static PingAnswer silence();

    FakeCommands();
    ~FakeCommands();
    FakeCommands(const FakeCommands&) = delete;
    FakeCommands& operator=(const FakeCommands&) = delete;

    // Answers by address; every other address gets `otherwise`.
    void set_ping(const QHash<QString, PingAnswer>& answers, const PingAnswer& otherwise = silence());
    void set_arp(const QString& output, int exit_code = 0, double delay_s = 0.0);
    // Replaces `name` on PATH with a script of the given body (after "#!/bin/sh").
    void set_script(const QString& name, const QString& body);
    // Takes `name` off PATH: the script is removed.
    void remove(const QString& name);
    // The ports a sweep's TCP probe tries (on loopback addresses, in these tests).
    void set_tcp_probe_ports(std::vector<int> ports);

    std::vector<QString> ping_log() const;
    QString dir() const { return dir_.path(); }

private:
    void write_answer(const QString& name, const PingAnswer& answer);

    QTemporaryDir dir_;
    QByteArray saved_path_;
};

// Replaces the system resolver while it lives: names by address, every other address has none. Hosts are not
// asked for their own names meanwhile.
class FakeResolver final {
public:
    explicit FakeResolver(QHash<QString, QString> names = {});
    // Any lookup function (it runs on the worker thread).
    explicit FakeResolver(ReverseLookup lookup);
    ~FakeResolver();
    FakeResolver(const FakeResolver&) = delete;
    FakeResolver& operator=(const FakeResolver&) = delete;

private:
    HostQueryPorts saved_ports_;
};

// Makes a fresh temporary folder the working directory (with its `data` folder) while it lives, points the IEEE
// registry at an empty folder of its own, and forgets the override and vendor tables before and after, so that
// each test reads its own CSV files.
class EcholarkDataDir final {
public:
    EcholarkDataDir();
    ~EcholarkDataDir();
    EcholarkDataDir(const EcholarkDataDir&) = delete;
    EcholarkDataDir& operator=(const EcholarkDataDir&) = delete;

    // Writes data/{name} with exactly these bytes.
    void write(const QString& name, const QByteArray& bytes) const;
    // Writes {name} into the registry folder (empty until then).
    void write_registry(const QString& name, const QByteArray& bytes) const;
    QString registry_dir() const;
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString saved_cwd_;
};

} // namespace orvane::test
