#include "tools/cli/cli_support.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace orvane::cli {
namespace {

TEST(CliSupport, SaveOutcomeKeepsItsKeyOrder)
{
    std::ostringstream out;
    print_save_outcome(out, true, 3, 1);
    print_save_outcome(out, false, 0, 0);
    EXPECT_EQ(out.str(), "{\"saved\": true, \"added\": 3, \"updated\": 1}\n"
                         "{\"saved\": false, \"added\": 0, \"updated\": 0}\n");
}

TEST(CliSupport, InterruptCallsBackOnceFromTheEventLoop)
{
    int calls = 0;
    InterruptWatch watch([&] { ++calls; });
    InterruptWatch::request_interrupt();
    EXPECT_EQ(calls, 0) << "never from the interrupt itself";
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 2000));
    InterruptWatch::request_interrupt();
    QTest::qWait(150);
    EXPECT_EQ(calls, 1);
}

TEST(CliSupport, ProgressLineRewritesItselfAndIsWipedAtTheEnd)
{
    const std::string longer = "Pinged 254/254 addresses, 12 answered";
    std::ostringstream shown;
    {
        ProgressLine line(shown, true);
        line.show("Pinged 10/254 addresses, 1 answered");
        line.show(longer);
        line.show("short");
    }
    // The shorter line covers the rest of the longer one; the end wipes what is left on screen.
    EXPECT_EQ(shown.str(), "\rPinged 10/254 addresses, 1 answered\r" + longer + "\rshort"
                               + std::string(longer.size() - 5, ' ') + "\r" + std::string(5, ' ') + "\r");

    std::ostringstream hidden;
    {
        ProgressLine line(hidden, false);
        line.show("Pinged 1/2 addresses, 0 answered");
        line.finish();
    }
    EXPECT_EQ(hidden.str(), "");
    EXPECT_FALSE(is_terminal(hidden)) << "only the process's own standard error can be a terminal";
}

} // namespace
} // namespace orvane::cli
