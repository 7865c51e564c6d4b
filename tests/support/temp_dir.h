#pragma once

#include <QTemporaryDir>

#include <filesystem>

namespace orvane::test {

// A fresh folder for one test, removed afterwards; also the base folder of every data location while it lives.
class TempBaseDir final {
public:
    TempBaseDir();
    ~TempBaseDir();
    TempBaseDir(const TempBaseDir&) = delete;
    TempBaseDir& operator=(const TempBaseDir&) = delete;

    std::filesystem::path path() const;

private:
    QTemporaryDir dir_;
};

} // namespace orvane::test
