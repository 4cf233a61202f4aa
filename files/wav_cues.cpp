/*
 * Turns a signal's gaps into the two WAV chunks that mark them. CuedGaps keeps at most
 * MostCuePoints gaps, in order of place. GapCueChunks numbers the kept gaps from 1 and writes a
 * 24-byte point for each in the "cue " chunk, plus a "labl" with the same id in the "adtl" LIST.
 */
#include "files/wav_cues.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "files/wav_layout.h"

namespace carvelo {

std::string GapCueLabel(const PacingGap& gap) {
  return std::to_string(gap.periods) + (gap.periods > 1 ? " périodes perdues" : " période perdue");
}

std::vector<PacingGap> CuedGaps(std::span<const PacingGap> gaps) {
  if (gaps.size() <= MostCuePoints) return {gaps.begin(), gaps.end()};
  std::vector<std::size_t> order(gaps.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A stable sort by periods, longest first, keeps the earlier of two equal gaps ahead, so the cut
  // at MostCuePoints keeps that one. Sorting the kept indices again restores order of place.
  std::stable_sort(order.begin(), order.end(), [&gaps](std::size_t a, std::size_t b) {
    return gaps[a].periods > gaps[b].periods;
  });
  order.resize(MostCuePoints);
  std::sort(order.begin(), order.end());
  std::vector<PacingGap> cued;
  cued.reserve(order.size());
  for (const std::size_t i : order) cued.push_back(gaps[i]);
  return cued;
}

std::string GapCueChunks(std::span<const PacingGap> gaps) {
  const std::vector<PacingGap> cued = CuedGaps(gaps);
  if (cued.empty()) return {};
  std::string points;
  AppendLittleEndian(points, cued.size(), 4);
  std::string labels = "adtl";
  for (std::size_t i = 0; i < cued.size(); ++i) {
    const std::uint64_t id = i + 1;
    const std::uint64_t sample = cued[i].index;
    // Its name, its place in play order, the chunk it points into, that
    // chunk's start and its block's (0 for PCM), and the sample.
    AppendLittleEndian(points, id, 4);
    AppendLittleEndian(points, sample, 4);
    points += "data";
    AppendLittleEndian(points, 0, 4);
    AppendLittleEndian(points, 0, 4);
    AppendLittleEndian(points, sample, 4);
    std::string label;
    // The label's first four bytes repeat its point's id, which is how the two are paired.
    AppendLittleEndian(label, id, 4);
    label += GapCueLabel(cued[i]);
    label += '\0';
    labels += RiffChunk("labl", label);
  }
  return RiffChunk("cue ", points) + RiffChunk("LIST", labels);
}

}  // namespace carvelo
