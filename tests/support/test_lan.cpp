#include "tests/support/test_lan.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    QString output;
    const int status = run_program(QStringLiteral("bash"),
                                   {QCoreApplication::applicationDirPath() + QStringLiteral("/test_lan.sh"),
                                    QString::fromStdString(action), QString::fromStdString(tag_)},
                                   &output, SCRIPT_TIMEOUT_MS);
    if (status != 0)
        why_ = "test_lan.sh " + action + " failed or did not finish: " + output.trimmed().toStdString();
    return status == 0;
}

bool TestLan::listen(const std::string& host, int port)
{
    int listener = -1;
    // A socket stays in the namespace it was made in, so a thread of its own goes there to make it.
    const bool entered = run_in_namespace(namespace_of(host), [&] {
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
    }, why_);
    if (!entered || listener < 0)
        return false;
    listeners_.push_back(listener);
    return true;
}

} // namespace orvane::test
