#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace orvane {

// A system command started directly (never through a shell): the program's name on PATH and its arguments.
struct SystemCommand {
    QString program;
    QStringList arguments;
};

// The operating system's name in lower case; only "windows" changes the commands.
QString current_os_type();

// One echo request with a one-second reply wait.
SystemCommand ping_command(const QString& os_type, const QString& ip);
// The ARP table listing, numeric addresses.
SystemCommand arp_command(const QString& os_type);

// Every (address, MAC) pair of an ARP listing in order of appearance: the first address-shaped text of a line
// with the first MAC-shaped text after it on the same line; the search goes on after that MAC. The MAC is
// returned as written.
std::vector<std::pair<QString, QString>> parse_arp_output(const QString& output);

// Runs the ARP listing and returns its standard output. Throws std::runtime_error when the command is
// missing, fails to start, exits with a status other than 0, or runs longer than timeout_ms (then it is killed).
QString run_arp_command(const QString& os_type, int timeout_ms);

} // namespace orvane
