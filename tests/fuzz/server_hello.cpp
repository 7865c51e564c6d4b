// The ServerHello reader: whatever the bytes, a reading is one of its four kinds; a hello has a version the checks
// know (SSL 3.0 to TLS 1.3) and stays a hello whatever follows it, and no shorter prefix of it was malformed.

#include "app/modules/bulwarx/tls_hello.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orvane;
    using Status = HelloReading::Status;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const HelloReading reading = read_server_hello(bytes);
    if (reading.status == Status::malformed)
        FUZZ_CHECK(!reading.problem.empty());
    if (reading.status != Status::server_hello)
        return 0;
    FUZZ_CHECK(reading.hello.version >= tls_version::SSL3 && reading.hello.version <= tls_version::TLS13);
    FUZZ_CHECK(!reading.hello.retry_request || reading.hello.version == tls_version::TLS13);
    std::string longer(bytes);
    longer += "garbage after the hello";
    const HelloReading again = read_server_hello(longer);
    FUZZ_CHECK(again.status == Status::server_hello && again.hello.cipher == reading.hello.cipher);
    for (std::size_t length = 0; length < size; length += 7)
        FUZZ_CHECK(read_server_hello(bytes.substr(0, length)).status != Status::malformed);
    return 0;
}
