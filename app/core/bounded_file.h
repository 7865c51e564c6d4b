#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace orvane {

// A file that the program will not read: not a regular file (a folder, a named pipe, a device, a socket), or larger
// than the limit of what it holds. The text names the file and says why, for the user.
class RefusedFile final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens a file that the program reads but does not own (its configuration, its window state, the users' tables):
// only a regular file of at most `limit` bytes, and without blocking on a named pipe or a device while finding out.
// Returns the open descriptor, which the caller closes. Throws RefusedFile, or std::runtime_error with the
// system's reason when the file cannot be opened.
int open_bounded_file(const std::filesystem::path& path, std::uintmax_t limit);

// Throws as open_bounded_file does, for a reader that opens the file itself (QSettings) once it passed.
void check_bounded_file(const std::filesystem::path& path, std::uintmax_t limit);

// The whole content of such a file; never more than `limit` bytes, even from one that grows while it is read.
std::string read_bounded_file(const std::filesystem::path& path, std::uintmax_t limit);

// "1 MB", "300.5 MB", "812 bytes": a size as the messages above give it.
std::string size_text(std::uintmax_t bytes);

} // namespace orvane
