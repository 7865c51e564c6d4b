// ARP output and MAC normalisation: the pairs are those a second regular-expression engine (std::regex) finds
// with the same pattern, and normalising such a MAC gives the canonical form of the same twelve digits.

#include "app/modules/echolark/system_commands.h"
#include "app/modules/echolark/vendor_lookup.h"
#include "tests/fuzz/fuzz_check.h"

#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The pattern never spans a line break, so the reference searches line by line (which keeps std::regex's
// recursion as shallow as one line).
std::vector<std::pair<std::string, std::string>> reference_pairs(const std::string& output)
{
    static const std::regex pattern("([0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3})[^\\n]*?"
                                    "([0-9A-Fa-f]{2}[:-][0-9A-Fa-f]{2}[:-][0-9A-Fa-f]{2}[:-][0-9A-Fa-f]{2}"
                                    "[:-][0-9A-Fa-f]{2}[:-][0-9A-Fa-f]{2})");
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t begin = 0;
    while (begin <= output.size()) {
        std::size_t end = output.find('\n', begin);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(begin, end - begin);
        for (auto it = std::sregex_iterator(line.begin(), line.end(), pattern); it != std::sregex_iterator(); ++it)
            pairs.emplace_back((*it)[1].str(), (*it)[2].str());
        begin = end + 1;
    }
    return pairs;
}

QString hex_digits(const QString& text)
{
    static const QRegularExpression not_hex(QStringLiteral("[^0-9A-Fa-f]"));
    return QString(text).remove(not_hex).toUpper();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    static const QRegularExpression canonical(QStringLiteral("^[0-9A-F]{2}(:[0-9A-F]{2}){5}$"));

    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto pairs = parse_arp_output(output);
    const auto reference = reference_pairs(output.toStdString());
    FUZZ_CHECK(pairs.size() == reference.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [ip, mac] = pairs[i];
        FUZZ_CHECK(ip.toStdString() == reference[i].first && mac.toStdString() == reference[i].second);
        const QString normalized = normalize_mac(mac);
        FUZZ_CHECK(canonical.match(normalized).hasMatch());
        FUZZ_CHECK(hex_digits(normalized) == hex_digits(mac));
    }

    // Any text: normalising is stable, and a canonical result carries the text's own hex digits.
    const QString normalized = normalize_mac(output);
    FUZZ_CHECK(normalize_mac(normalized) == normalized);
    if (canonical.match(normalized).hasMatch())
        FUZZ_CHECK(hex_digits(normalized) == hex_digits(output.toUpper()));
    return 0;
}
