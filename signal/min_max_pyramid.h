#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace carvelo {

// The smallest and the largest code of a block of samples.
struct MinMax {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  bool operator==(const MinMax&) const = default;
};

// Per-block extremes of a signal kept on disk, level upon level: level 0 has
// a block every FinestBlock samples, each level above one every Factor blocks
// of the level below, up to a level of one block. A view draws from the level
// with about one block per pixel column, so that no zoom reads more than a
// few blocks of samples from the file. Level 0 takes 4 bytes per 256 samples
// (1/128 of 16-bit samples), the levels above a fifteenth of that.
class MinMaxPyramid {
 public:
  static constexpr std::uint64_t FinestBlock = 256;
  static constexpr std::uint64_t Factor = 16;

  MinMaxPyramid() = default;
  // Level 0 as a reader found it (the last block may be shorter), for
  // `count` samples; the levels above are made from it.
  MinMaxPyramid(std::vector<MinMax> finest, std::uint64_t count);

  std::uint64_t Count() const { return count_; }
  // None for an empty signal.
  std::size_t Levels() const { return levels_.size(); }
  static std::uint64_t BlockSamples(std::size_t level);
  std::span<const MinMax> Level(std::size_t level) const { return levels_[level]; }
  std::size_t Bytes() const;

  // The extremes of blocks first to end - 1 of `level`, taken from the
  // coarsest levels that cover them whole. At least one block.
  MinMax Blocks(std::size_t level, std::uint64_t first, std::uint64_t end) const;

 private:
  std::uint64_t count_ = 0;
  std::vector<std::vector<MinMax>> levels_;
};

// Level 0 made from the codes in order, given any number at a time.
class PyramidBuilder {
 public:
  // `expected`: the count, when known, so that level 0 is made once.
  explicit PyramidBuilder(std::uint64_t expected = 0);
  void Add(std::span<const std::uint16_t> codes);
  std::uint64_t Count() const { return count_; }
  MinMaxPyramid Finish();

 private:
  std::vector<MinMax> finest_;
  std::uint64_t count_ = 0;
};

// The extremes of some codes, at least one.
MinMax ExtremesOf(std::span<const std::uint16_t> codes);

inline MinMax Joined(MinMax a, MinMax b) {
  return {a.low < b.low ? a.low : b.low, a.high > b.high ? a.high : b.high};
}

}  // namespace carvelo
