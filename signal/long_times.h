#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "card/pacing_gaps.h"

namespace carvelo {

// When each sample of a signal of any length was taken: sample i at
// (i + the periods lost before it) / f, from the first sample. An hour at
// 50000 Hz on a busy machine loses a period some 1100 times a second, so a
// recording holds millions of gaps: they are kept packed, a byte each for a
// gap of one period up to 120 samples after the one before, in runs of
// RunLength whose first gaps are found by halving.
class LongTimes {
 public:
  static constexpr std::size_t RunLength = 256;

  LongTimes() = default;
  explicit LongTimes(std::uint32_t frequency);
  LongTimes(std::uint32_t frequency, std::span<const PacingGap> gaps);

  // A gap after the last one: at a greater index, at least 1, of at least one
  // period. Throws std::invalid_argument otherwise.
  void Append(std::uint64_t index, std::int64_t periods);
  // Forgets the gaps at and after `index`: those of the part of a file that
  // was cut off.
  void KeepBefore(std::uint64_t index);

  std::uint32_t Frequency() const { return frequency_; }
  std::uint64_t GapCount() const { return count_; }
  // The periods of every gap.
  std::int64_t LostPeriods() const { return lost_; }
  // The index of the sample after the last gap; 0 without a gap.
  std::uint64_t LastGapIndex() const { return count_ == 0 ? 0 : lastIndex_; }
  // How many bytes the gaps take, their runs' starts included.
  std::size_t Bytes() const;

  // Periods lost before sample `index`: those of the gaps at or before it.
  std::int64_t PeriodsBefore(std::uint64_t index) const;
  // Periods from the first sample to sample `index`, the lost ones counted.
  std::int64_t PeriodOf(std::uint64_t index) const {
    return static_cast<std::int64_t>(index) + PeriodsBefore(index);
  }
  // Seconds from the first sample.
  double At(std::uint64_t index) const;

  // The first sample taken at or after `periods` periods from the first
  // sample (0 for any time before it); the caller bounds it by the count.
  std::uint64_t FirstFrom(double periods) const;

  // The gaps whose first lost period comes before `periods` periods from the
  // first sample (that of the gap before sample i comes at PeriodOf(i - 1) +
  // 1): how many, and their periods.
  struct Tally {
    std::uint64_t gaps = 0;
    std::int64_t periods = 0;
    bool operator==(const Tally&) const = default;
  };
  Tally GapsBefore(double periods) const;

  // The gaps at indices first to end - 1, in order.
  std::vector<PacingGap> GapsAmong(std::uint64_t first, std::uint64_t end) const;

 private:
  struct Run {
    std::uint64_t firstIndex = 0;
    std::int64_t lostBefore = 0;
    // Where its first gap is packed: chunk, then byte in it.
    std::uint32_t chunk = 0;
    std::uint32_t offset = 0;
  };

  // Reads the gaps of one run in order.
  class Reader {
   public:
    Reader(const LongTimes& times, std::size_t run);
    bool More() const { return left_ > 0; }
    PacingGap Next();
    // The periods of the gaps before the one Next gives.
    std::int64_t LostBefore() const { return lost_; }
    std::uint32_t Offset() const { return offset_; }

   private:
    const std::uint8_t* bytes_;
    std::uint32_t offset_;
    std::size_t left_;
    std::uint64_t index_;
    std::int64_t lost_;
  };

  // The last run whose start passes the test, or runs_.size() when none does.
  template <class Passes>
  std::size_t LastRunWhere(Passes passes) const;

  std::uint32_t frequency_ = 1;
  std::uint64_t count_ = 0;
  std::int64_t lost_ = 0;
  std::uint64_t lastIndex_ = 0;
  std::vector<Run> runs_;
  std::vector<std::vector<std::uint8_t>> chunks_;
};

}  // namespace carvelo
