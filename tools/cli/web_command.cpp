#include "tools/cli/cli.h"

#include "app/core/database.h"
#include "app/core/logger.h"
#include "app/modules/holdmere/service.h"
#include "app/modules/pagethrum/checker.h"
#include "app/modules/pagethrum/url_parts.h"
#include "app/modules/pagethrum/web_check_record_export.h"
#include "tools/cli/cli_support.h"

#include <QEventLoop>
#include <QString>

#include <optional>
#include <ostream>
#include <vector>

namespace orvane::cli {

namespace {

constexpr const char* WEB_USAGE = "usage: orvane-cli web URL [--insecure] [--save]";

struct WebOptions {
    QString url;
    bool insecure = false;
    bool save = false;
};

// The options, or nothing when the words do not fit the usage.
std::optional<WebOptions> parse_options(const std::vector<std::string>& args)
{
    WebOptions options;
    bool have_url = false;
    for (const std::string& word : args) {
        if (word == "--insecure") {
            options.insecure = true;
        } else if (word == "--save") {
            options.save = true;
        } else if (!have_url && word.rfind("--", 0) != 0) {
            options.url = QString::fromStdString(word);
            have_url = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_url)
        return std::nullopt;
    return options;
}

} // namespace

int run_web(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const auto options = parse_options(args);
    if (!options) {
        err << WEB_USAGE << '\n';
        return EXIT_USAGE;
    }
    const TypedUrl typed = with_default_scheme(options->url.trimmed());
    const QString& url = typed.url;
    const QString problem = validate_url(url);
    if (!problem.isEmpty()) {
        err << "Invalid Input: " << problem.toStdString() << '\n';
        return EXIT_USAGE;
    }
    if (typed.scheme_assumed)
        err << "No scheme given: checking " << strip_url_credentials(url).toStdString() << '\n';
    LOG_INFO("Starting Pagethrum check on {}", strip_url_credentials(url).toStdString());

    std::optional<WebCheckRecord> result;
    bool interrupted = false;
    {
        PagethrumCheckerThread checker(url, options->insecure);
        QEventLoop loop;
        QObject::connect(&checker, &PagethrumCheckerThread::check_finished, &loop,
                         [&result](const WebCheckRecord& record) { result = record; });
        QObject::connect(&checker, &PagethrumCheckerThread::worker_finished, &loop, &QEventLoop::quit);
        InterruptWatch watch([&] {
            interrupted = true;
            checker.stop();
        });
        checker.start();
        loop.exec();
        checker.wait();
    }
    // A stopped check reports nothing, like the page.
    if (interrupted || !result)
        return EXIT_FAILURE_RUN;
    out << web_check_record_json(*result).dump() << '\n';
    out.flush();

    const auto merge = [&](Session& session) { return HoldmereService::save_pagethrum_results(session, {*result}); };
    if (options->save && !save_to_inventory(out, merge))
        return EXIT_FAILURE_RUN;
    return EXIT_OK;
}

} // namespace orvane::cli
