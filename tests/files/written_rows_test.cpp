#include "files/written_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace carvelo {
namespace {

std::string Written(const TimeWriter& times, std::int64_t k) {
  char text[48];
  return std::string(text, times.Put(text, k));
}

// Row n's start as the writer writes it, then the rest of a row and room to
// read.
std::string Row(const TimeWriter& times, std::uint64_t n, std::int64_t k, char separator) {
  return std::to_string(n) + separator + Written(times, k) + separator + "2048" + separator +
         "0\n" + std::string(RowStarts::Readable, ' ');
}

// Stretches of rows, each from a time in periods: the index runs on from one
// to the next while the time jumps, as over a gap; across the trigger
// sample, and the first, tenth and hundredth second, forwards and back.
std::vector<std::pair<std::int64_t, int>> Stretches(std::int64_t frequency) {
  return {{-100 * frequency - 4, 8}, {-10 * frequency - 4, 8}, {-frequency - 4, 8},     {-6, 12},
          {frequency - 4, 8},        {10 * frequency - 4, 8},  {100 * frequency - 4, 8}};
}

// Made from the row before's, each start is the text the writer writes: at
// the card's frequencies and at rates whose periods take more digits, with
// either mark, over index and seconds that gain or lose a digit.
TEST(RowStarts, AreTheWritersTextRowAfterRow) {
  for (const std::uint32_t frequency :
       {10'000u, 20'000u, 25'000u, 40'000u, 50'000u, 1u, 8u, 64u, 1'000'000u}) {
    for (const auto& [separator, decimal] : {std::pair{',', '.'}, std::pair{';', ','}}) {
      const TimeWriter times(frequency, decimal);
      RowStarts starts(times, separator);
      std::uint64_t n = 9'990;
      for (const auto& [first, count] : Stretches(frequency)) {
        for (std::int64_t k = first; k < first + count; ++k, ++n) {
          starts.MoveTo(n, k);
          const std::string row = Row(times, n, k, separator);
          const std::size_t end = row.find(separator, row.find(separator) + 1);
          ASSERT_EQ(starts.After(row.data()), row.data() + end)
              << frequency << " Hz, row " << n << ": " << row.substr(0, end);
          // Another index, another time, a trailing zero: not this row.
          for (const std::string& other :
               {Row(times, n + 1, k, separator), Row(times, n, k + 1, separator),
                Row(times, n, k, separator).insert(end, "0")}) {
            EXPECT_EQ(starts.After(other.data()), nullptr) << other.substr(0, end + 1);
          }
        }
      }
      // A row out of order is made afresh.
      starts.MoveTo(3, -2);
      EXPECT_NE(starts.After(Row(times, 3, -2, separator).data()), nullptr);
    }
  }
}

}  // namespace
}  // namespace carvelo
