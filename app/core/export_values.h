#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orvane {

// Values as exported files carry them: what a program or a spreadsheet reads, never what a table draws.

// Text as it is; the dash placeholder ("nothing to show") becomes null.
nlohmann::ordered_json text_value(const QString& text);
// A number written as text ("200", "12", "3.0") as a JSON number; the dash placeholder and empty text as null;
// any other word ("timeout") stays text.
nlohmann::ordered_json number_value(const QString& text);
// "True"/"False" and "Yes"/"No" as true and false; anything else ("Unknown", the dash placeholder) as null.
nlohmann::ordered_json flag_value(const QString& text);

} // namespace orvane
