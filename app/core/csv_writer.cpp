#include "app/core/csv_writer.h"

#include <csv.h>

namespace orvane {

std::string csv_field(std::string_view value)
{
    if (value.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(value);
    // libcsv encloses the field in quotes and doubles the quotes inside.
    std::string quoted(value.size() * 2 + 2, '\0');
    quoted.resize(csv_write(quoted.data(), quoted.size(), value.data(), value.size()));
    return quoted;
}

std::string csv_row(const std::vector<std::string>& fields)
{
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += csv_field(fields[i]);
    }
    row += "\r\n";
    return row;
}

std::string spreadsheet_text(std::string_view text)
{
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        return '\'' + std::string(text);
    return std::string(text);
}

std::string csv_from_objects(const std::vector<std::string>& keys, const nlohmann::ordered_json& rows)
{
    std::string text(UTF8_BOM);
    text += csv_row(keys);
    std::vector<std::string> fields(keys.size());
    for (const auto& object : rows) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto found = object.find(keys[i]);
            if (found == object.end() || found->is_null())
                fields[i].clear();
            else if (found->is_string())
                fields[i] = spreadsheet_text(found->get<std::string>());
            else
                fields[i] = found->dump();
        }
        text += csv_row(fields);
    }
    return text;
}

std::vector<std::string> json_keys(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

} // namespace orvane
