/*
 * Turns a time window of a long signal into equal-time pixel columns, each with its samples, its
 * gaps and the smallest and largest code of exactly those samples. Column edges go from seconds to
 * sample indices through the signal's times, and each column takes what lies between its two
 * edges, so every sample in the view falls in one column only. Extremes come from one read of the
 * whole view when it is short enough, otherwise from the pyramid for whole finest blocks and from
 * BlockReader for the partial blocks at a column's ends.
 */
#include "signal/signal_columns.h"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace carvelo {
namespace {

constexpr std::uint64_t Finest = MinMaxPyramid::FinestBlock;

// The finest blocks read from the source, the last one kept: a column's last
// block is often the next column's first.
class BlockReader {
 public:
  explicit BlockReader(const LongSignal& signal) : signal_(signal), codes_(Finest) {}

  // The extremes of samples first to end - 1, read block by block.
  MinMax Extremes(std::uint64_t first, std::uint64_t end) {
    // Starts above every code for the smallest and below every code for the largest, and comes
    // back as it is for an empty range.
    MinMax extremes{0xFFFF, 0};
    while (first < end) {
      // With F for Finest, first = 2F + 5 and end = 3F + 2 read samples 5 to F - 1 of block 2,
      // then 0 and 1 of block 3; to is capped by the block's size, since the signal's last block
      // can be short.
      const std::uint64_t block = first / Finest;
      const std::span<const std::uint16_t> codes = Block(block);
      const std::uint64_t from = first - block * Finest;
      const std::uint64_t to = std::min<std::uint64_t>(end - block * Finest, codes.size());
      extremes = Joined(extremes, ExtremesOf(codes.subspan(from, to - from)));
      first = block * Finest + to;
    }
    return extremes;
  }

 private:
  std::span<const std::uint16_t> Block(std::uint64_t block) {
    // Reads only when the block changes, so a block shared by one column's end and the next
    // column's start is read once.
    if (block != block_) {
      const std::uint64_t first = block * Finest;
      size_ = static_cast<std::size_t>(std::min<std::uint64_t>(Finest, signal_.Count() - first));
      signal_.Read(first, std::span(codes_).first(size_));
      block_ = block;
    }
    return std::span(codes_).first(size_);
  }

  const LongSignal& signal_;
  std::vector<std::uint16_t> codes_;
  // No block held yet.
  std::uint64_t block_ = ~std::uint64_t{0};
  std::size_t size_ = 0;
};

}  // namespace

SignalColumns MinMaxColumns(const LongSignal& signal, double fromSeconds, double toSeconds,
                            std::size_t count) {
  SignalColumns view;
  view.columns.resize(count);
  const std::uint64_t samples = signal.Count();
  if (count == 0 || samples == 0 || !(toSeconds > fromSeconds)) return view;
  if (!signal.Scanned()) throw std::logic_error("signal sans pyramide : la passe manque");
  const LongTimes& times = signal.Times();
  const double frequency = times.Frequency();
  const double from = fromSeconds * frequency;
  // Edges in sample periods: at 1000 Hz, 2 s to 4 s over 4 columns give from 2000 and width 500,
  // so edges 2000, 2500, 3000 and 3500; the last edge, 4000, is taken from toSeconds itself.
  const double width = (toSeconds - fromSeconds) * frequency / static_cast<double>(count);
  const auto edge = [&](std::size_t c) {
    return c == count ? toSeconds * frequency : from + width * static_cast<double>(c);
  };

  std::uint64_t first = std::min(samples, times.FirstFrom(edge(0)));
  LongTimes::Tally gapsBefore = times.GapsBefore(edge(0));
  const std::uint64_t viewFirst = first;
  for (std::size_t c = 0; c < count; ++c) {
    SignalColumn& column = view.columns[c];
    const std::uint64_t end = std::min(samples, times.FirstFrom(edge(c + 1)));
    const LongTimes::Tally gapsAfter = times.GapsBefore(edge(c + 1));
    column.first = first;
    column.samples = end - first;
    column.gaps = gapsAfter.gaps - gapsBefore.gaps;
    column.lostPeriods = gapsAfter.periods - gapsBefore.periods;
    first = end;
    gapsBefore = gapsAfter;
  }
  const std::uint64_t viewEnd = first;

  // At most Finest samples per column: the whole view is read in one call and each column takes
  // its own slice.
  if (viewEnd - viewFirst <= Finest * count) {
    std::vector<std::uint16_t> codes(viewEnd - viewFirst);
    signal.Read(viewFirst, codes);
    for (SignalColumn& column : view.columns) {
      if (column.samples == 0) continue;
      column.extremes = ExtremesOf(
          std::span<const std::uint16_t>(codes).subspan(column.first - viewFirst, column.samples));
    }
  } else {
    BlockReader reader(signal);
    const MinMaxPyramid& pyramid = signal.Pyramid();
    for (SignalColumn& column : view.columns) {
      if (column.samples == 0) continue;
      const std::uint64_t end = column.first + column.samples;
      // Whole blocks are those lying wholly inside: first = F + 3 and end = 4F + 1 give wholeFirst
      // 2 and wholeEnd 4, so the pyramid covers blocks 2 and 3, while samples F + 3 to 2F - 1 and
      // sample 4F are read.
      const std::uint64_t wholeFirst = (column.first + Finest - 1) / Finest;
      const std::uint64_t wholeEnd = end / Finest;
      if (wholeFirst >= wholeEnd) {
        column.extremes = reader.Extremes(column.first, end);
        continue;
      }
      MinMax extremes = pyramid.Blocks(0, wholeFirst, wholeEnd);
      if (column.first < wholeFirst * Finest) {
        extremes = Joined(extremes, reader.Extremes(column.first, wholeFirst * Finest));
      }
      if (wholeEnd * Finest < end) {
        extremes = Joined(extremes, reader.Extremes(wholeEnd * Finest, end));
      }
      column.extremes = extremes;
    }
  }

  std::uint16_t code = 0;
  if (viewFirst > 0) {
    signal.Read(viewFirst - 1, std::span(&code, 1));
    view.before = EdgeSample{viewFirst - 1, code};
  }
  if (viewEnd < samples) {
    signal.Read(viewEnd, std::span(&code, 1));
    view.after = EdgeSample{viewEnd, code};
  }
  return view;
}

}  // namespace carvelo
