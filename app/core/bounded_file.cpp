#include "app/core/bounded_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

std::string what_it_is(unsigned mode)
{
#ifdef _WIN32
    if ((mode & _S_IFMT) == _S_IFDIR)
        return "a folder";
    return "not a file";
#else
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a named pipe";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFSOCK:
        return "a socket";
    default:
        return "not a regular file";
    }
#endif
}

std::string display(const std::filesystem::path& path)
{
    return path.string();
}

} // namespace

std::string size_text(std::uintmax_t bytes)
{
    constexpr double MB = 1024.0 * 1024.0;
    if (bytes < 1024 * 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const double megabytes = static_cast<double>(bytes) / MB;
    char text[32];
    if (std::fmod(megabytes, 1.0) == 0.0)
        std::snprintf(text, sizeof text, "%.0f MB", megabytes);
    else
        std::snprintf(text, sizeof text, "%.1f MB", megabytes);
    return text;
}

int open_bounded_file(const std::filesystem::path& path, std::uintmax_t limit)
{
#ifdef _WIN32
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    // Non-blocking, so that opening a named pipe with no writer returns at once instead of waiting for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif
    if (fd < 0)
        throw std::runtime_error("Cannot open " + display(path) + ": " + std::strerror(errno));
#ifdef _WIN32
    struct _stat64 info {};
    const bool known = ::_fstat64(fd, &info) == 0;
    const bool regular = known && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const bool regular = known && S_ISREG(info.st_mode);
#endif
    if (!regular) {
        const std::string kind = known ? what_it_is(static_cast<unsigned>(info.st_mode)) : "not a regular file";
        ::close(fd);
        throw RefusedFile(display(path) + " is " + kind + ", not a regular file");
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > limit) {
        ::close(fd);
        throw RefusedFile(display(path) + " is " + size_text(size) + ", more than the " + size_text(limit)
                          + " it may hold");
    }
#ifndef _WIN32
    // Reads of a regular file never wait; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return fd;
}

void check_bounded_file(const std::filesystem::path& path, std::uintmax_t limit)
{
    ::close(open_bounded_file(path, limit));
}

std::string read_bounded_file(const std::filesystem::path& path, std::uintmax_t limit)
{
    const int fd = open_bounded_file(path, limit);
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw std::runtime_error("Cannot read " + display(path) + ": " + reason);
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > limit) {
            ::close(fd);
            throw RefusedFile(display(path) + " grew past the " + size_text(limit) + " it may hold while it was read");
        }
    }
    ::close(fd);
    return content;
}

} // namespace orvane
