#include "app/core/export_values.h"

#include "app/core/text.h"

#include <cmath>

namespace orvane {

nlohmann::ordered_json text_value(const QString& text)
{
    if (text == DASH)
        return nullptr;
    return text.toStdString();
}

nlohmann::ordered_json number_value(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == DASH)
        return nullptr;
    bool whole = false;
    const qlonglong integer = trimmed.toLongLong(&whole);
    if (whole)
        return integer;
    bool real = false;
    const double value = trimmed.toDouble(&real);
    if (real && std::isfinite(value))
        return value;
    return text.toStdString();
}

nlohmann::ordered_json flag_value(const QString& text)
{
    if (text == QLatin1String("True") || text == QLatin1String("Yes"))
        return true;
    if (text == QLatin1String("False") || text == QLatin1String("No"))
        return false;
    return nullptr;
}

} // namespace orvane
