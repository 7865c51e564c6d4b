#include "app/modules/pagethrum/web_check_record_export.h"

#include "app/core/csv_writer.h"

#include <utility>

namespace orvane {

nlohmann::ordered_json web_check_record_json(const WebCheckRecord& record)
{
    const std::pair<const char*, const QString*> fields[] = {
        {"url", &record.url},
        {"status", &record.status},
        {"http_code", &record.http_code},
        {"title", &record.title},
        {"server", &record.server},
        {"ssl_expiry", &record.ssl_expiry},
        {"response_time", &record.response_time},
        {"last_checked", &record.last_checked},
        {"error", &record.error},
        {"scheme", &record.scheme},
        {"host", &record.host},
        {"port", &record.port},
        {"reason", &record.reason},
        {"final_url", &record.final_url},
        {"redirect_count", &record.redirect_count},
        {"content_type", &record.content_type},
        {"ssl_enabled", &record.ssl_enabled},
        {"ssl_issuer", &record.ssl_issuer},
    };
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : fields)
        object[key] = value->toStdString();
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
