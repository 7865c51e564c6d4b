#include "app/modules/holdmere/inventory_export.h"

#include "app/core/csv_writer.h"

namespace orvane {

namespace {

// One record as an object with its table's columns as keys, in the table's order.
nlohmann::ordered_json row_json(const Table& table, const void* record)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Column& column : table.columns()) {
        const DbValue value = column.get(record);
        if (const auto* number = std::get_if<qint64>(&value))
            object[column.name] = *number;
        else if (const auto* text = std::get_if<QString>(&value))
            object[column.name] = text->toStdString();
        else
            object[column.name] = nullptr;
    }
    return object;
}

template <class R>
nlohmann::ordered_json rows_json(const std::vector<std::shared_ptr<R>>& records)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& record : records)
        array.push_back(row_json(R::table(), record.get()));
    return array;
}

std::vector<std::string> column_names(const Table& table)
{
    std::vector<std::string> names;
    for (const Column& column : table.columns())
        names.push_back(column.name);
    return names;
}

} // namespace

nlohmann::ordered_json devices_json(Session& session, const std::vector<std::shared_ptr<Device>>& devices)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& device : devices) {
        nlohmann::ordered_json object = row_json(Device::table(), device.get());
        const DbValue id = device->id ? DbValue(*device->id) : DbValue();
        object["ports"] = rows_json(session.query<OpenPort>("WHERE device_id = ? ORDER BY id", {id}));
        object["web_services"] = rows_json(session.query<WebService>("WHERE device_id = ? ORDER BY id", {id}));
        array.push_back(std::move(object));
    }
    return array;
}

std::string devices_csv(const std::vector<std::shared_ptr<Device>>& devices)
{
    return csv_from_objects(column_names(Device::table()), rows_json(devices));
}

nlohmann::ordered_json inventory_json(Session& session)
{
    return devices_json(session, session.query<Device>("ORDER BY id"));
}

std::string inventory_csv(Session& session)
{
    return devices_csv(session.query<Device>("ORDER BY id"));
}

} // namespace orvane
