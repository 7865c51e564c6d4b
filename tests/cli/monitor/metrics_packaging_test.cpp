// The alerting rules and the Grafana dashboard that the package installs, held to the metrics that monitor run
// serves: a renamed or mistyped metric there would be an alert that never fires and a panel that stays empty.

#include "tools/cli/monitor/metrics.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace orvane::cli {
namespace {

// The copy of packaging/<name> that the build puts beside the test executable.
QString packaged_file(const char* name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/packaging/") + QString::fromLatin1(name);
}

std::string read_text(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path.toStdString();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> served_metric_names()
{
    return {METRIC_NAMES.begin(), METRIC_NAMES.end()};
}

// The series names a PromQL expression reads: what is left once strings, label matchers, ranges, label lists,
// numbers, functions and operators' keywords are taken away.
std::set<std::string> metric_names_in(std::string expr)
{
    for (const char* drop : {R"("(\\.|[^"\\])*")", R"(\{[^}]*\})", R"(\[[^\]]*\])",
             R"(\b(by|without|on|ignoring|group_left|group_right)\s*\([^)]*\))"})
        expr = std::regex_replace(expr, std::regex(drop), " ");
    static const std::set<std::string> keywords{
        "and", "or", "unless", "bool", "offset", "by", "without", "on", "ignoring", "group_left", "group_right"};
    const std::regex token(R"([0-9][0-9A-Za-z_.]*|[A-Za-z_:][A-Za-z0-9_:]*(\s*\()?)");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(expr.begin(), expr.end(), token); it != std::sregex_iterator(); ++it) {
        const std::string word = it->str();
        if (std::isdigit(static_cast<unsigned char>(word[0])) == 0 && word.back() != '(' && keywords.count(word) == 0)
            names.insert(word);
    }
    return names;
}

TEST(MetricsPackaging, TheExpressionReaderFindsTheSeriesNamesAndNothingElse)
{
    const struct {
        std::string expr;
        std::set<std::string> names;
    } cases[] = {
        {R"(orvane_monitor_up{site=~"$site"} == 0)", {"orvane_monitor_up"}},
        {R"(sort(orvane_monitor_certificate_days_left{name="a{b}"}))", {"orvane_monitor_certificate_days_left"}},
        {"avg_over_time(x_seconds[5m]) >= 1e3 and on (job) y offset 5m", {"x_seconds", "y"}},
        {"(up == 0) * on (job, instance) group_left (site) max by (job, site) (topk by (job) (1, z))",
            {"up", "z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(metric_names_in(c.expr), c.names) << c.expr;
}

TEST(MetricsPackaging, TheAlertingRulesPassPromtoolsCheckAndTheirUnitTests)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus): the alerting rules are not checked";
    const struct {
        const char* action;
        const char* file;
    } runs[] = {{"check", "prometheus/orvane-rules.yml"}, {"test", "prometheus/orvane-rules.test.yml"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.action);
        QProcess process;
        // The unit tests name the rules' file relative to their own folder.
        process.setWorkingDirectory(QCoreApplication::applicationDirPath() + QStringLiteral("/packaging/prometheus"));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(promtool, {QString::fromLatin1(run.action), QStringLiteral("rules"), packaged_file(run.file)});
        ASSERT_TRUE(process.waitForFinished(60'000)) << process.errorString().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }
}

TEST(MetricsPackaging, TheAlertingRulesAndTheirTestsNameOnlyServedMetrics)
{
    // Every orvane_ name in the rules and in their tests' input series: a test fed a series that is never served
    // would prove a rule that never fires.
    const std::regex orvane_name("orvane_[a-z0-9_:]+");
    for (const char* file : {"prometheus/orvane-rules.yml", "prometheus/orvane-rules.test.yml"}) {
        SCOPED_TRACE(file);
        const std::string text = read_text(packaged_file(file));
        std::set<std::string> named;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), orvane_name); it != std::sregex_iterator(); ++it)
            named.insert(it->str());
        EXPECT_FALSE(named.empty());
        for (const std::string& name : named)
            EXPECT_EQ(served_metric_names().count(name), 1u) << name << " is not served";
    }
}

TEST(MetricsPackaging, TheDashboardReadsOnlyServedMetricsShowsEachAndFiltersEveryPanelBySite)
{
    const nlohmann::json dashboard = nlohmann::json::parse(read_text(packaged_file("grafana/orvane-dashboard.json")));

    const nlohmann::json* site = nullptr;
    for (const nlohmann::json& variable : dashboard.at("templating").at("list"))
        if (variable.at("name") == "site")
            site = &variable;
    ASSERT_NE(site, nullptr) << "no site variable";
    std::smatch values;
    const std::string query = site->at("query").at("query").get<std::string>();
    ASSERT_TRUE(std::regex_match(query, values, std::regex(R"(label_values\((\w+), site\))"))) << query;
    EXPECT_EQ(served_metric_names().count(values[1].str()), 1u) << query;

    std::set<std::string> shown;
    ASSERT_FALSE(dashboard.at("panels").empty());
    for (const nlohmann::json& panel : dashboard.at("panels")) {
        SCOPED_TRACE(panel.at("title").get<std::string>());
        ASSERT_FALSE(panel.at("targets").empty());
        for (const nlohmann::json& target : panel.at("targets")) {
            const std::string expr = target.at("expr").get<std::string>();
            const std::set<std::string> names = metric_names_in(expr);
            EXPECT_FALSE(names.empty()) << expr;
            for (const std::string& name : names)
                EXPECT_EQ(served_metric_names().count(name), 1u) << name << " is not served: " << expr;
            EXPECT_NE(expr.find(R"(site=~"$site")"), std::string::npos) << "not filtered by site: " << expr;
            shown.insert(names.begin(), names.end());
        }
    }
    EXPECT_EQ(shown, served_metric_names());
}

} // namespace
} // namespace orvane::cli
