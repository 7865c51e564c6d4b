#include "app/modules/alerts/delivery.h"

#include "app/modules/pagethrum/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace orvane {

namespace {

// More of a reply than this is not read: a server's answer to an alert says nothing that needs more.
constexpr std::size_t REPLY_LIMIT = 64 * 1024;

struct Transfer {
    const QByteArray* upload = nullptr;
    qsizetype uploaded = 0;
    std::size_t reply_bytes = 0;
    bool reply_cut = false;
};

size_t discard_reply(char* /*data*/, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    transfer->reply_bytes += size * count;
    if (transfer->reply_bytes > REPLY_LIMIT) {
        transfer->reply_cut = true;
        return 0; // ends the transfer; the status is already known
    }
    return size * count;
}

size_t read_upload(char* buffer, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const auto left = static_cast<size_t>(transfer->upload->size() - transfer->uploaded);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, transfer->upload->constData() + transfer->uploaded, n);
    transfer->uploaded += static_cast<qsizetype>(n);
    return n;
}

// curl's message without anything secret that a server or curl might repeat in it.
QString scrubbed(QString text, const OutgoingRequest& request)
{
    for (const QString& secret : {request.url, request.password}) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text.trimmed();
}

DeliveryResult http_result(long status)
{
    DeliveryResult result;
    result.delivered = status >= 200 && status < 300;
    result.retryable = status >= 500 || status == 408 || status == 429;
    result.detail = result.delivered ? QStringLiteral("delivered") : QStringLiteral("HTTP %1").arg(status);
    return result;
}

DeliveryResult failure(CURLcode code, long response, const char* error, const OutgoingRequest& request,
                       std::chrono::milliseconds limit, bool smtp)
{
    DeliveryResult result;
    const QString reason = scrubbed(QString::fromUtf8(*error ? error : curl_easy_strerror(code)), request);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        result.retryable = true;
        result.detail = QStringLiteral("no answer within %1 s").arg(limit.count() / 1000.0);
        break;
    case CURLE_LOGIN_DENIED:
        result.detail = QStringLiteral("%1 authentication failed").arg(response > 0 ? response : 535);
        break;
    case CURLE_USE_SSL_FAILED:
        result.detail = QStringLiteral("the server offers no STARTTLS");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        result.detail = QStringLiteral("TLS failure: ") + reason;
        break;
    case CURLE_SSL_CONNECT_ERROR:
        result.retryable = true;
        result.detail = QStringLiteral("TLS failure: ") + reason;
        break;
    case CURLE_COULDNT_CONNECT:
        result.retryable = true;
        result.detail = QStringLiteral("connection refused");
        break;
    case CURLE_URL_MALFORMAT:
        result.detail = QStringLiteral("invalid URL");
        break;
    default:
        result.retryable = true;
        // An SMTP server's refusal carries its code: "550 ...".
        result.detail = smtp && response >= 400 ? QStringLiteral("%1 %2").arg(response).arg(reason) : reason;
        break;
    }
    return result;
}

} // namespace

DeliveryResult send_request(const OutgoingRequest& request, std::chrono::milliseconds limit)
{
    ensure_http_client_ready();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy)
        return {false, true, QStringLiteral("cannot start the HTTP client")};
    const bool smtp = request.url.startsWith(QLatin1String("smtp"));
    CURL* handle = easy.get();
    Transfer transfer;
    transfer.upload = &request.body;
    char error[CURL_ERROR_SIZE] = {};
    const std::string url = request.url.toStdString();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard_reply);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    apply_trusted_roots(handle);
    curl_slist* list = nullptr;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list_owner(nullptr, &curl_slist_free_all);
    const std::string user = request.user.toStdString();
    const std::string password = request.password.toStdString();
    const std::string from = "<" + request.mail_from.toStdString() + ">";
    if (smtp) {
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        // smtp:// goes on only after STARTTLS: a password or an alert never crosses the network in clear.
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
        for (const QString& to : request.mail_to)
            list = curl_slist_append(list, ("<" + to.toStdString() + ">").c_str());
        list_owner.reset(list);
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, list);
        if (!user.empty()) {
            curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
        }
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, read_upload);
        curl_easy_setopt(handle, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        for (const QByteArray& header : request.headers)
            list = curl_slist_append(list, header.constData());
        // A server that asks for "100 Continue" first would cost a round trip of the limited time.
        list = curl_slist_append(list, "Expect:");
        list_owner.reset(list);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    }
    const CURLcode code = curl_easy_perform(handle);
    long response = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response);
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.reply_cut && response > 0))
        return smtp ? DeliveryResult{true, false, QStringLiteral("delivered")} : http_result(response);
    return failure(code, response, error, request, limit, smtp);
}

} // namespace orvane
