/*
 * Helps tests compare the port-access logs of RecordingCard. Show formats one access, SameAccesses
 * reports the first mismatch or the first extra entry, and Append builds expected sequences from
 * repeated blocks.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording_card.h"

namespace carvelo::testing {

using Access = RecordingCard::Access;
using Accesses = std::vector<Access>;

inline std::string Show(const Access& access) {
  std::ostringstream text;
  // The width prints as a decimal number, and the port and value in hex.
  text << (access.kind == Access::Kind::Write ? "write" : "read") << int{access.width} << " 0x"
       << std::hex << access.port << " = 0x" << access.value;
  return text.str();
}

// Compares two whole access sequences and, when they differ, names the first
// place where they do instead of printing a million entries.
inline ::testing::AssertionResult SameAccesses(const Accesses& actual, const Accesses& expected) {
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (!(actual[i] == expected[i])) {
      return ::testing::AssertionFailure()
             << "access " << i << " is " << Show(actual[i]) << ", expected " << Show(expected[i]);
    }
  }
  // When one sequence is a prefix of the other, the first extra entry sits at index `common` in
  // the longer one.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << actual.size() << " accesses, expected " << expected.size()
           << "; first extra: " << Show(actual.size() > common ? actual[common] : expected[common]);
  }
  return ::testing::AssertionSuccess();
}

inline void Append(Accesses& to, const Accesses& block, std::size_t times = 1) {
  // A `times` of zero adds nothing.
  for (std::size_t i = 0; i < times; ++i) to.insert(to.end(), block.begin(), block.end());
}

}  // namespace carvelo::testing
