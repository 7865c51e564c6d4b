#include "app/modules/holdmere/inventory_export.h"

#include "app/core/csv_writer.h"
#include "app/core/export_values.h"
#include "app/core/text.h"


namespace orvane {

namespace {

// Columns stored as text that hold a number (or a word saying why there is none), and one that holds a flag.
bool is_number_column(const std::string& name)
{
    return name == "response_time" || name == "http_code" || name == "redirect_count";
}

// One record as an object with its table's columns as keys, in the table's order, typed as exports type them.
nlohmann::ordered_json row_json(const Table& table, const void* record)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Column& column : table.columns()) {
        const DbValue value = column.get(record);
        if (const auto* number = std::get_if<qint64>(&value))
            object[column.name] = *number;
        else if (const auto* text = std::get_if<QString>(&value))
            object[column.name] = is_number_column(column.name) ? number_value(*text)
                : column.name == "ssl_enabled"                   ? flag_value(*text)
                                                                 : text_value(*text);
        else
            object[column.name] = nullptr;
    }
    return object;
}

std::vector<std::shared_ptr<OpenPort>> ports_of(Session& session, const Device& device)
{
    const DbValue id = device.id ? DbValue(*device.id) : DbValue();
    return session.query<OpenPort>("WHERE device_id = ? ORDER BY port, id", {id});
}

// The device's open ports in one cell: "22/ssh; 80/http", by port.
std::string ports_cell(const std::vector<std::shared_ptr<OpenPort>>& ports)
{
    std::string cell;
    for (const auto& port : ports) {
        if (!cell.empty())
            cell += "; ";
        cell += std::to_string(port->port.value_or(0));
        const QString service = port->service_guess.value_or(QString()).trimmed();
        if (!service.isEmpty() && service != DASH)
            cell += '/' + service.toLower().toStdString();
    }
    return cell;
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

std::string devices_csv(Session& session, const std::vector<std::shared_ptr<Device>>& devices)
{
    std::vector<std::string> keys = column_names(Device::table());
    keys.push_back("ports");
    nlohmann::ordered_json rows = rows_json(devices);
    for (std::size_t i = 0; i < devices.size(); ++i)
        rows[i]["ports"] = ports_cell(ports_of(session, *devices[i]));
    return csv_from_objects(keys, rows);
}

nlohmann::ordered_json inventory_json(Session& session)
{
    return devices_json(session, session.query<Device>("ORDER BY id"));
}

std::string inventory_csv(Session& session)
{
    return devices_csv(session, session.query<Device>("ORDER BY id"));
}

} // namespace orvane
