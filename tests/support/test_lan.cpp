#include "tests/support/test_lan.h"

#include <QCoreApplication>
#include <QProcess>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace orvane::test {

namespace {

constexpr int SCRIPT_TIMEOUT_MS = 120000;

} // namespace

TestLan::TestLan() : tag_("orvlan" + std::to_string(::getpid()))
{
    if (::geteuid() != 0) {
        why_ = "building a LAN of network namespaces needs root";
        return;
    }
    ready_ = run_script("up");
}

TestLan::~TestLan()
{
    for (const int listener : listeners_)
        ::close(listener);
    if (ready_)
        run_script("down");
}

bool TestLan::run_script(const std::string& action)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QCoreApplication::applicationDirPath() + QStringLiteral("/test_lan.sh"),
                                          QString::fromStdString(action), QString::fromStdString(tag_)});
    if (!script.waitForFinished(SCRIPT_TIMEOUT_MS)) {
        script.kill();
        script.waitForFinished();
        why_ = "test_lan.sh " + action + " did not finish";
        return false;
    }
    if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        why_ = "test_lan.sh " + action + " failed: " + script.readAll().trimmed().toStdString();
        return false;
    }
    return true;
}

bool TestLan::listen(const std::string& host, int port)
{
    int listener = -1;
    // A socket stays in the namespace it was made in, so a thread of its own goes there to make it.
    std::thread maker([&] {
        std::string why;
        if (!enter_network_namespace(namespace_of(host), why)) {
            why_ = why;
            return;
        }
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 64) != 0) {
            why_ = "cannot listen in " + namespace_of(host) + ": " + std::strerror(errno);
            if (listener >= 0)
                ::close(listener);
            listener = -1;
        }
    });
    maker.join();
    if (listener < 0)
        return false;
    listeners_.push_back(listener);
    return true;
}

bool enter_network_namespace(const std::string& name, std::string& why)
{
    const std::string path = "/run/netns/" + name;
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool entered = ::setns(handle, CLONE_NEWNET) == 0;
    if (!entered)
        why = "cannot enter " + name + ": " + std::strerror(errno);
    ::close(handle);
    return entered;
}

} // namespace orvane::test
