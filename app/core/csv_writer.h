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

// A header row of `keys`, then one row per object of `rows` with its values under those keys: text as it is,
// numbers and booleans as JSON writes them, null or a missing key as an empty field.
std::string csv_from_objects(const std::vector<std::string>& keys, const nlohmann::ordered_json& rows);

// The keys of a JSON object, in its order.
std::vector<std::string> json_keys(const nlohmann::ordered_json& object);

} // namespace orvane
