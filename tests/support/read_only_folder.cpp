#include "tests/support/read_only_folder.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace orvane::test {

namespace {

constexpr std::uint32_t OVERRIDE_RIGHTS = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);

// Raises or lowers the rights in this thread's effective set; they stay permitted, so they can come back.
bool set_override_rights(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0 || (data[0].permitted & OVERRIDE_RIGHTS) == 0)
        return false;
    data[0].effective = on ? data[0].effective | OVERRIDE_RIGHTS : data[0].effective & ~OVERRIDE_RIGHTS;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder)
    : folder_(std::move(folder)), before_(std::filesystem::status(folder_).permissions())
{
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
                                              | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
                                              | std::filesystem::perms::others_read
                                              | std::filesystem::perms::others_exec);
    rights_dropped_ = set_override_rights(false);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (rights_dropped_)
        set_override_rights(true);
    std::filesystem::permissions(folder_, before_);
}

} // namespace orvane::test
