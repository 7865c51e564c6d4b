#include "tests/support/stderr_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace orvane::test {

StderrRedirect::StderrRedirect(int fd) : saved_(::dup(STDERR_FILENO))
{
    std::cerr.flush();
    std::fflush(stderr);
    if (saved_ < 0 || ::dup2(fd, STDERR_FILENO) < 0)
        throw std::runtime_error("cannot redirect standard error");
}

StderrRedirect::~StderrRedirect()
{
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

CapturedStream::CapturedStream(Kind kind)
{
    if (kind == Kind::pipe) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("cannot make a pipe");
        reader_ = fds[0];
        writer_ = fds[1];
    } else {
        reader_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (reader_ < 0 || ::grantpt(reader_) != 0 || ::unlockpt(reader_) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        writer_ = ::open(::ptsname(reader_), O_RDWR | O_NOCTTY);
        if (writer_ < 0)
            throw std::runtime_error("cannot open the pseudo-terminal's other end");
    }
    ::fcntl(reader_, F_SETFL, ::fcntl(reader_, F_GETFL) | O_NONBLOCK);
}

CapturedStream::~CapturedStream()
{
    ::close(writer_);
    ::close(reader_);
}

std::string CapturedStream::read_available()
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(reader_, buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

} // namespace orvane::test
