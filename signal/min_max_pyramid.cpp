/*
 * Builds and queries per-block code extremes at several scales. PyramidBuilder folds codes into
 * level-0 blocks of FinestBlock samples, joining a block that one Add left unfinished with the
 * next Add's codes. Finish moves those blocks into MinMaxPyramid, which joins Factor blocks at a
 * time into coarser levels until a single block remains. Blocks answers a range by taking the
 * ragged ends at each level and climbing to the level above for the aligned middle.
 */
#include "signal/min_max_pyramid.h"

#include <algorithm>

namespace carvelo {

MinMax ExtremesOf(std::span<const std::uint16_t> codes) {
  // Starting from the opposite extremes means an empty span gives {0xFFFF, 0}, with low above
  // high.
  std::uint16_t low = 0xFFFF;
  std::uint16_t high = 0;
  for (const std::uint16_t code : codes) {
    low = std::min(low, code);
    high = std::max(high, code);
  }
  return {low, high};
}

MinMaxPyramid::MinMaxPyramid(std::vector<MinMax> finest, std::uint64_t count) : count_(count) {
  if (finest.empty()) return;
  levels_.push_back(std::move(finest));
  while (levels_.back().size() > 1) {
    const std::vector<MinMax>& below = levels_.back();
    // Rounded up: 33 blocks below make 3 here, the last covering one.
    std::vector<MinMax> level((below.size() + Factor - 1) / Factor);
    for (std::size_t block = 0; block < level.size(); ++block) {
      const std::size_t end = std::min<std::size_t>(below.size(), (block + 1) * Factor);
      MinMax extremes = below[block * Factor];
      for (std::size_t k = block * Factor + 1; k < end; ++k) extremes = Joined(extremes, below[k]);
      level[block] = extremes;
    }
    levels_.push_back(std::move(level));
  }
}

// Level 2, for example, has blocks of 256 × 16 × 16 = 65536 samples.
std::uint64_t MinMaxPyramid::BlockSamples(std::size_t level) {
  std::uint64_t samples = FinestBlock;
  for (std::size_t k = 0; k < level; ++k) samples *= Factor;
  return samples;
}

std::size_t MinMaxPyramid::Bytes() const {
  std::size_t bytes = 0;
  for (const std::vector<MinMax>& level : levels_) bytes += level.capacity() * sizeof(MinMax);
  return bytes;
}

MinMax MinMaxPyramid::Blocks(std::size_t level, std::uint64_t first, std::uint64_t end) const {
  // {0xFFFF, 0} changes nothing when joined, so the first block taken sets both extremes.
  MinMax extremes{0xFFFF, 0};
  const auto take = [&](std::size_t at, std::uint64_t from, std::uint64_t to) {
    const std::vector<MinMax>& blocks = levels_[at];
    for (std::uint64_t k = from; k < to; ++k) extremes = Joined(extremes, blocks[k]);
  };
  for (;;) {
    // Whole blocks of the level above, between the ends that are not.
    const std::uint64_t above = (first + Factor - 1) / Factor;
    const std::uint64_t aboveEnd = end / Factor;
    // The climb stops at the top level, or where no whole block of the level above lies within the
    // range.
    if (level + 1 == levels_.size() || above >= aboveEnd) {
      take(level, first, end);
      return extremes;
    }
    take(level, first, above * Factor);
    take(level, aboveEnd * Factor, end);
    ++level;
    first = above;
    end = aboveEnd;
  }
}

PyramidBuilder::PyramidBuilder(std::uint64_t expected) {
  // One entry per FinestBlock samples, rounded up.
  finest_.reserve((expected + MinMaxPyramid::FinestBlock - 1) / MinMaxPyramid::FinestBlock);
}

void PyramidBuilder::Add(std::span<const std::uint16_t> codes) {
  while (!codes.empty()) {
    // Counts across calls: after 300 codes, an Add of 500 joins 212 into block 1, starts block 2
    // with 256, and starts block 3 with the last 32.
    const std::uint64_t inBlock = count_ % MinMaxPyramid::FinestBlock;
    const std::size_t taken = static_cast<std::size_t>(
        std::min<std::uint64_t>(codes.size(), MinMaxPyramid::FinestBlock - inBlock));
    const MinMax extremes = ExtremesOf(codes.first(taken));
    if (inBlock == 0) {
      finest_.push_back(extremes);
    } else {
      finest_.back() = Joined(finest_.back(), extremes);
    }
    count_ += taken;
    codes = codes.subspan(taken);
  }
}

MinMaxPyramid PyramidBuilder::Finish() {
  return MinMaxPyramid(std::move(finest_), count_);
}

}  // namespace carvelo
