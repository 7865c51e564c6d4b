// The configuration reader: any content gives a JSON value (an empty object for what does not parse), and a value
// it gives, written out as save_config writes it, reads back equal.

#include "app/core/config.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const nlohmann::json settings = orvane::parse_config(std::string_view(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(!settings.is_discarded());
    const nlohmann::json again = orvane::parse_config(settings.dump(4));
    FUZZ_CHECK(again == settings);
    return 0;
}
