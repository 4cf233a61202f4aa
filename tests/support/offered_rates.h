#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace carvelo::testing {

// The frequencies the windows offer, with counter 1's divisor for each.
struct Rate {
  const char* frequency;
  std::uint8_t divisor;
};

inline const std::vector<Rate> OfferedRates = {
    {"10000", 20}, {"20000", 10}, {"25000", 8}, {"40000", 5}, {"50000", 4}};

inline std::string RateName(const ::testing::TestParamInfo<Rate>& info) {
  return info.param.frequency;
}

}  // namespace carvelo::testing
