#pragma once

namespace orvane {

inline constexpr const char* VERSION = "v0.1-alpha";

} // namespace orvane
