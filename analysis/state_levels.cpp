#include "analysis/state_levels.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace carvelo {

namespace {

constexpr std::size_t Bins = 1024;
// A state: at least this part of a half's samples within a tenth of the span
// between the extremes of its mode. A square wave's levels hold nearly all
// of theirs; a sine's crest holds 41 % of its half, a triangle's 40 %, and
// none of its other values as much (a sine sampled a whole number of times
// a period gives as many samples to each of its few values as to its crest).
constexpr double StateShare = 0.5;
constexpr std::size_t StateBins = Bins / 10;

struct Bin {
  std::size_t count = 0;
  double sum = 0;
};

// The mean voltage of the fullest bin of [first, last), searched from the
// outer end so that a tie goes to the extreme; nothing when the half has no
// state there, as a ramp's or a sine's has none.
std::optional<double> Mode(const std::vector<Bin>& bins, std::size_t first, std::size_t last,
                           bool fromTop) {
  std::size_t total = 0;
  std::size_t best = last;
  for (std::size_t i = 0; i < last - first; ++i) {
    const std::size_t at = fromTop ? last - 1 - i : first + i;
    total += bins[at].count;
    if (bins[at].count == 0) continue;
    if (best == last || bins[at].count > bins[best].count) best = at;
  }
  if (best == last) return {};
  std::size_t near = 0;
  for (std::size_t at = best > first + StateBins ? best - StateBins : first;
       at < std::min(last, best + StateBins + 1); ++at) {
    near += bins[at].count;
  }
  if (static_cast<double>(near) < StateShare * static_cast<double>(total)) return {};
  return bins[best].sum / static_cast<double>(bins[best].count);
}

}  // namespace

StateLevels FindStateLevels(std::span<const double> volts, double minVolts, double maxVolts) {
  if (!(maxVolts > minVolts)) return {minVolts, maxVolts};
  std::vector<Bin> bins(Bins);
  const double scale = static_cast<double>(Bins) / (maxVolts - minVolts);
  for (const double v : volts) {
    const auto at = std::min(Bins - 1, static_cast<std::size_t>((v - minVolts) * scale));
    ++bins[at].count;
    bins[at].sum += v;
  }
  return {Mode(bins, 0, Bins / 2, false).value_or(minVolts),
          Mode(bins, Bins / 2, Bins, true).value_or(maxVolts)};
}

}  // namespace carvelo
