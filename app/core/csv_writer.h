#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// CSV as RFC 4180 writes it: fields joined by commas, rows ended by CRLF, and a field quoted (its quotes
// doubled) only when it holds a comma, a quote or a line break. Text is written as given (UTF-8 in, UTF-8 out).
std::string csv_field(std::string_view value);
std::string csv_row(const std::vector<std::string>& fields);

// The byte-order mark that opens an exported CSV file: spreadsheets then read it as UTF-8.
inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Text for a spreadsheet cell: text that begins with "=", "+", "-", "@", a tab or a carriage return would be taken
// as a formula (names come from the network), so it gets a leading apostrophe and is shown as the text it is.
std::string spreadsheet_text(std::string_view text);

// An exported CSV file: the byte-order mark, a header row of `keys`, then one row per object of `rows` with its
// values under those keys: text as spreadsheet_text makes it, numbers and booleans as JSON writes them (true,
// false), null or a missing key as an empty field.
std::string csv_from_objects(const std::vector<std::string>& keys, const nlohmann::ordered_json& rows);

// The keys of a JSON object, in its order.
std::vector<std::string> json_keys(const nlohmann::ordered_json& object);

// Records as a JSON array of the objects to_json makes of them.
template <class Record, class ToJson>
nlohmann::ordered_json records_json(const std::vector<Record>& records, ToJson to_json)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Record& record : records)
        array.push_back(to_json(record));
    return array;
}

// Records as CSV: the keys of to_json's object as the header row, one row per record.
template <class Record, class ToJson>
std::string records_csv(const std::vector<Record>& records, ToJson to_json)
{
    return csv_from_objects(json_keys(to_json(Record{})), records_json(records, to_json));
}

} // namespace orvane
