#include "analysis/state_levels.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace carvelo {

namespace {

constexpr std::size_t Bins = 1024;
// A mode counts when its bin holds at least this many times the mean of the
// other occupied bins of its half; below that the half is flat, as a ramp's is.
constexpr double ClearMode = 2.0;

struct Bin {
  std::size_t count = 0;
  double sum = 0;
};

// The mean voltage of the fullest bin of [first, last), searched from the
// outer end so that a tie goes to the extreme; nothing when no bin stands out.
std::optional<double> Mode(const std::vector<Bin>& bins, std::size_t first, std::size_t last,
                           bool fromTop) {
  std::size_t occupied = 0;
  std::size_t total = 0;
  std::size_t best = last;
  for (std::size_t i = 0; i < last - first; ++i) {
    const std::size_t at = fromTop ? last - 1 - i : first + i;
    if (bins[at].count == 0) continue;
    ++occupied;
    total += bins[at].count;
    if (best == last || bins[at].count > bins[best].count) best = at;
  }
  if (best == last) return {};
  if (occupied > 1) {
    const double others =
        static_cast<double>(total - bins[best].count) / static_cast<double>(occupied - 1);
    if (static_cast<double>(bins[best].count) < ClearMode * others) return {};
  }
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
