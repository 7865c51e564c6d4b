#include "tests/support/temp_dir.h"

#include "app/core/paths.h"

namespace orvane::test {

TempBaseDir::TempBaseDir()
{
    paths::set_base_dir_override(path());
}

TempBaseDir::~TempBaseDir()
{
    paths::set_base_dir_override(std::nullopt);
}

std::filesystem::path TempBaseDir::path() const
{
    return std::filesystem::path(dir_.path().toStdString());
}

} // namespace orvane::test
