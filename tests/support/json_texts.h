#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace orvane::test {

// Whether any string value of the document, at any depth, is exactly `text` (a placeholder standing for a value);
// text that only contains it, as a name may, does not count.
inline bool json_holds_text(const nlohmann::ordered_json& value, const std::string& text)
{
    if (value.is_string())
        return value.get_ref<const std::string&>() == text;
    if (value.is_structured()) {
        for (const auto& item : value)
            if (json_holds_text(item, text))
                return true;
    }
    return false;
}

} // namespace orvane::test
