#pragma once

#include <chrono>
#include <string>

namespace carvelo {

// "2026-12-15T09:30:00Z": a moment in ISO 8601, in UTC, to the second.
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

}  // namespace carvelo
