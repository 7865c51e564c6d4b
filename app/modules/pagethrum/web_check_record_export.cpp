#include "app/modules/pagethrum/web_check_record_export.h"

#include "app/core/csv_writer.h"
#include "app/core/export_values.h"

namespace orvane {

nlohmann::ordered_json web_check_record_json(const WebCheckRecord& record)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["url"] = text_value(record.url);
    object["status"] = text_value(record.status);
    object["http_code"] = number_value(record.http_code);
    object["title"] = text_value(record.title);
    object["server"] = text_value(record.server);
    object["ssl_expiry"] = text_value(record.ssl_expiry);
    // Whole milliseconds, or the word that says why there are none ("timeout", "SSL Handshake Failed").
    object["response_time"] = number_value(record.response_time);
    object["last_checked"] = text_value(record.last_checked);
    object["error"] = text_value(record.error);
    object["scheme"] = text_value(record.scheme);
    object["host"] = text_value(record.host);
    object["port"] = number_value(record.port);
    object["reason"] = text_value(record.reason);
    object["final_url"] = text_value(record.final_url);
    object["redirect_count"] = number_value(record.redirect_count);
    object["content_type"] = text_value(record.content_type);
    object["ssl_enabled"] = flag_value(record.ssl_enabled); // null when it could not be told
    object["ssl_issuer"] = text_value(record.ssl_issuer);
    return object;
}

nlohmann::ordered_json web_check_records_json(const std::vector<WebCheckRecord>& records)
{
    return records_json(records, web_check_record_json);
}

std::string web_check_records_csv(const std::vector<WebCheckRecord>& records)
{
    return records_csv(records, web_check_record_json);
}

} // namespace orvane
