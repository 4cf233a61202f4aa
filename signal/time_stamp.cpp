/*
 * Writes a moment as ISO 8601 text in UTC, to the second: the seconds since the epoch are split
 * into calendar fields by gmtime_r, then formatted by strftime.
 */
#include "signal/time_stamp.h"

#include <array>
#include <ctime>

namespace carvelo {

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text.data(), length);
}

}  // namespace carvelo
