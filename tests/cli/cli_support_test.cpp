#include "tools/cli/cli_support.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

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

} // namespace
} // namespace orvane::cli
