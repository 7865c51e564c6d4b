#pragma once

#include <string>
#include <vector>

namespace orvane::test {

// CSV text read back with the parser the application reads its own tables with: every row as its fields.
std::vector<std::vector<std::string>> csv_rows(const std::string& text);

} // namespace orvane::test
