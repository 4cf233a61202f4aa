/*
 * Keeps a signal's gaps as packed bytes in fixed chunks, grouped into runs of RunLength gaps. For
 * each run, runs_ records its first gap's index, the periods lost before it, and where its bytes
 * start. Every query first binary-searches runs_ with LastRunWhere, then decodes at most the runs
 * it needs with Reader. Append only ever adds after the last gap, and KeepBefore cuts the tail off
 * in place. runs_ stays ordered by both index and lost periods, which the searches need.
 */
#include "signal/long_times.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace carvelo {
namespace {

// Chunks of packed gaps, each reserved whole so that nothing packed in it
// ever moves; a run is never split between two.
constexpr std::size_t ChunkBytes = 256 * 1024;
// Two numbers of at most ten bytes each per gap.
constexpr std::size_t MostRunBytes = LongTimes::RunLength * 20;
// Far beyond any count of samples.
constexpr std::uint64_t MostIndex = std::uint64_t{1} << 62;
// A gap of one period at most this many samples after the one before takes
// one byte: the distance less one. Any other byte starts a gap written in
// full.
constexpr std::uint8_t LongestShort = 0x78;
// Short codes take bytes 0x00 to 0x77, so Reader::Next has only to test for this one byte.
constexpr std::uint8_t InFull = 0xFF;

// Seven bits per byte, lowest first, with the high bit set on every byte but the last: 300 is
// written as 0xAC 0x02.
void PutVarint(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
  while (value >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(value));
}

// Moves `offset` past the number; nothing bounds the read except the bytes that PutVarint wrote.
std::uint64_t GetVarint(const std::uint8_t* bytes, std::uint32_t& offset) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = bytes[offset++];
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

LongTimes::LongTimes(std::uint32_t frequency) : frequency_(std::max<std::uint32_t>(frequency, 1)) {}

LongTimes::LongTimes(std::uint32_t frequency, std::span<const PacingGap> gaps)
    : LongTimes(frequency) {
  for (const PacingGap& gap : gaps) Append(gap.index, gap.periods);
}

void LongTimes::Append(std::uint64_t index, std::int64_t periods) {
  // Index 0, an index above MostIndex, fewer than one period, or an index not past the last gap
  // are all refused.
  if (index < 1 || index > MostIndex || periods < 1 || (count_ > 0 && index <= lastIndex_)) {
    throw std::invalid_argument("trou hors d'ordre ou vide");
  }
  std::uint64_t previous = lastIndex_;
  // A run starts every RunLength gaps. A new chunk is opened when the current one lacks room for a
  // whole run at its worst, so a chunk never grows past what it reserved.
  if (count_ % RunLength == 0) {
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < MostRunBytes) {
      chunks_.emplace_back().reserve(ChunkBytes);
    }
    runs_.push_back({index, lost_, static_cast<std::uint32_t>(chunks_.size() - 1),
                     static_cast<std::uint32_t>(chunks_.back().size())});
    // A run's first gap is coded against index - 1, so it always has distance 1 and can be decoded
    // without the run before it.
    previous = index - 1;
  }
  std::vector<std::uint8_t>& bytes = chunks_.back();
  const std::uint64_t distance = index - previous;
  // A one-period gap 5 samples after the one before is the single byte 4. A gap 200 samples on, or
  // of 3 periods, is 0xFF, then varint 199, then varint 2.
  if (periods == 1 && distance <= LongestShort) {
    bytes.push_back(static_cast<std::uint8_t>(distance - 1));
  } else {
    bytes.push_back(InFull);
    PutVarint(bytes, distance - 1);
    PutVarint(bytes, static_cast<std::uint64_t>(periods - 1));
  }
  lastIndex_ = index;
  lost_ += periods;
  ++count_;
}

// A run's gap count is RunLength except for the last run: with 600 gaps, run 2 holds 600 - 512 =
// 88.
LongTimes::Reader::Reader(const LongTimes& times, std::size_t run)
    : bytes_(times.chunks_[times.runs_[run].chunk].data()),
      offset_(times.runs_[run].offset),
      left_(std::min<std::uint64_t>(RunLength, times.count_ - run * RunLength)),
      index_(times.runs_[run].firstIndex - 1),
      lost_(times.runs_[run].lostBefore) {}

PacingGap LongTimes::Reader::Next() {
  std::int64_t periods = 1;
  if (const std::uint8_t first = bytes_[offset_++]; first != InFull) {
    // Undoes the distance - 1 stored by Append.
    index_ += first + 1u;
  } else {
    index_ += GetVarint(bytes_, offset_) + 1;
    periods = static_cast<std::int64_t>(GetVarint(bytes_, offset_)) + 1;
  }
  lost_ += periods;
  --left_;
  return {static_cast<std::size_t>(index_), periods};
}

template <class Passes>
std::size_t LongTimes::LastRunWhere(Passes passes) const {
  // partition_point needs the test to hold on a prefix of runs_, which is true for tests that grow
  // with firstIndex and lostBefore, since both rise along runs_.
  const auto after = std::partition_point(runs_.begin(), runs_.end(), passes);
  return after == runs_.begin() ? runs_.size()
                                : static_cast<std::size_t>(after - runs_.begin() - 1);
}

void LongTimes::KeepBefore(std::uint64_t index) {
  // Nothing is cut when no gap lies at or after `index`.
  if (count_ == 0 || lastIndex_ < index) return;
  const std::size_t run = LastRunWhere([&](const Run& r) { return r.firstIndex < index; });
  // No run starts before `index`, so every gap goes; the reset keeps the frequency.
  if (run == runs_.size()) {
    *this = LongTimes(frequency_);
    return;
  }
  Reader reader(*this, run);
  // Starts with the gaps of the earlier runs, all kept.
  std::uint64_t kept = run * RunLength;
  std::uint32_t end = reader.Offset();
  std::int64_t lost = runs_[run].lostBefore;
  std::uint64_t last = runs_[run].firstIndex;
  while (reader.More()) {
    const std::uint32_t at = reader.Offset();
    const PacingGap gap = reader.Next();
    // The first gap at or after `index` is cut together with all later ones, so the bytes end
    // where it starts. The run's own first gap always stays, since it lies before `index`.
    if (gap.index >= index) {
      end = at;
      break;
    }
    last = gap.index;
    lost = reader.LostBefore();
    end = reader.Offset();
    ++kept;
  }
  // Drops the later runs, the chunks after this run's chunk, and the bytes after the last kept
  // gap.
  runs_.resize(run + 1);
  chunks_.resize(runs_.back().chunk + 1);
  chunks_.back().resize(end);
  count_ = kept;
  lost_ = lost;
  lastIndex_ = last;
}

std::size_t LongTimes::Bytes() const {
  // Counts capacity, so the unused reserve of each chunk is included.
  std::size_t bytes = runs_.capacity() * sizeof(Run);
  for (const std::vector<std::uint8_t>& chunk : chunks_) bytes += chunk.capacity();
  return bytes;
}

std::int64_t LongTimes::PeriodsBefore(std::uint64_t index) const {
  const std::size_t run = LastRunWhere([&](const Run& r) { return r.firstIndex <= index; });
  if (run == runs_.size()) return 0;
  Reader reader(*this, run);
  std::int64_t lost = runs_[run].lostBefore;
  while (reader.More() && reader.Next().index <= index) lost = reader.LostBefore();
  return lost;
}

double LongTimes::At(std::uint64_t index) const {
  return static_cast<double>(PeriodOf(index)) / frequency_;
}

std::uint64_t LongTimes::FirstFrom(double periods) const {
  if (!(periods > 0.0)) return 0;
  // The gaps whose first sample after them comes at or before the time.
  const std::size_t run = LastRunWhere([&](const Run& r) {
    // A run is chosen by when its first gap's sample would come, counting only the periods lost
    // before that gap.
    return static_cast<double>(r.firstIndex) + static_cast<double>(r.lostBefore) <= periods;
  });
  std::int64_t lost = 0;
  std::uint64_t nextGap = std::numeric_limits<std::uint64_t>::max();
  std::size_t nextRun = 0;
  if (run != runs_.size()) {
    lost = runs_[run].lostBefore;
    nextRun = run + 1;
    Reader reader(*this, run);
    while (reader.More()) {
      const PacingGap gap = reader.Next();
      // The index plus every period up to and including this gap is when its sample comes; once
      // that passes the time, the gap's index caps the answer.
      if (static_cast<double>(gap.index) + static_cast<double>(reader.LostBefore()) > periods) {
        nextGap = gap.index;
        break;
      }
      lost = reader.LostBefore();
    }
  }
  if (nextGap == std::numeric_limits<std::uint64_t>::max() && nextRun < runs_.size()) {
    nextGap = runs_[nextRun].firstIndex;
  }
  // With a gap of 2 periods at sample 10, times 9.2, 10.5 and 11 all give 10, because that sample
  // comes at period 12; time 8.5 gives 9, and time 13 gives 11.
  const double first = std::ceil(periods - static_cast<double>(lost));
  if (first >= static_cast<double>(nextGap)) return nextGap;
  return static_cast<std::uint64_t>(first);
}

LongTimes::Tally LongTimes::GapsBefore(double periods) const {
  const std::size_t run = LastRunWhere([&](const Run& r) {
    // A gap's first lost period comes at its index plus the periods before it: a 2-period gap at
    // 10, with none before, counts for time 10.5 but not for time 10.
    return static_cast<double>(r.firstIndex) + static_cast<double>(r.lostBefore) < periods;
  });
  if (run == runs_.size()) return {};
  // Starts with the gaps and periods of every earlier run.
  Tally tally{run * RunLength, runs_[run].lostBefore};
  Reader reader(*this, run);
  while (reader.More()) {
    const std::int64_t before = reader.LostBefore();
    const PacingGap gap = reader.Next();
    if (!(static_cast<double>(gap.index) + static_cast<double>(before) < periods)) break;
    ++tally.gaps;
    tally.periods = reader.LostBefore();
  }
  return tally;
}

std::vector<PacingGap> LongTimes::GapsAmong(std::uint64_t first, std::uint64_t end) const {
  std::vector<PacingGap> gaps;
  std::size_t run = LastRunWhere([&](const Run& r) { return r.firstIndex <= first; });
  // When `first` lies before every run, the search starts at run 0.
  if (run == runs_.size()) run = 0;
  for (; run < runs_.size() && runs_[run].firstIndex < end; ++run) {
    Reader reader(*this, run);
    while (reader.More()) {
      const PacingGap gap = reader.Next();
      // The gaps ascend, so the first one at or past `end` ends the search.
      if (gap.index >= end) return gaps;
      if (gap.index >= first) gaps.push_back(gap);
    }
  }
  return gaps;
}

}  // namespace carvelo
