#include "app/modules/echolark/host_name.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct NameCase {
    QByteArray name;
    bool acceptable;
};

class HostNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostNameTest, AcceptsOnlyPlainPrintableNames)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(is_acceptable_host_name(c.name), c.acceptable) << c.name.toHex(' ').constData();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostNameTest,
    ::testing::Values(NameCase{"printer.local", true}, NameCase{"OFFICE-PC", true}, NameCase{"BÜRO PC", true},
                      NameCase{"my_host.lan", true}, NameCase{QByteArray(253, 'a'), true},
                      NameCase{QByteArray(254, 'a'), false}, NameCase{"", false}, NameCase{".local", false},
                      NameCase{"printer.", false}, NameCase{"printer..local", false},
                      NameCase{"printer\\.local", false}, NameCase{"print\\032er", false},
                      NameCase{QByteArray("a\0b", 3), false}, NameCase{"a\tb", false}, NameCase{"a\x7f", false},
                      // lone lead byte, overlong '/', an encoded surrogate, beyond U+10FFFF
                      NameCase{"b\xC3", false}, NameCase{"\xC0\xAF", false}, NameCase{"\xED\xA0\x80", false},
                      NameCase{"\xF4\x90\x80\x80", false},
                      // C1 control NEL, right-to-left override, a byte-order mark
                      NameCase{"a\xC2\x85" "b", false}, NameCase{"cod\xE2\x80\xAEgpj.exe", false},
                      NameCase{"\xEF\xBB\xBFprinter", false}));

} // namespace
} // namespace orvane
