#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

#include "signal/long_times.h"
#include "signal/min_max_pyramid.h"
#include "signal/signal_scale.h"
#include "signal/signal_table.h"

// A signal of any length, read where it lies (a file, block by block) rather
// than held in the 200000-sample table: an hour's recording at 50000 Hz is
// 180 million samples.
namespace carvelo {

// What goes with a long signal's samples: the stored signal's companions (its
// report without its gaps, which are in Times()), and the factor words of its
// range and resolution.
struct LongSignalDetails : SignalDetails {
  std::uint16_t rangeFactor = 1;
  std::uint16_t resolutionFactor = 1;
  bool operator==(const LongSignalDetails&) const = default;
};

// Called now and then during a pass over the samples with the part done (of
// `total`, in the reader's own units; 0 when not known); false stops the
// pass, which then throws PassCancelled.
using PassProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

class PassCancelled : public std::runtime_error {
 public:
  PassCancelled() : std::runtime_error("ouverture annulée") {}
};

class LongSignal {
 public:
  LongSignal(const LongSignal&) = delete;
  LongSignal& operator=(const LongSignal&) = delete;
  virtual ~LongSignal() = default;

  std::uint64_t Count() const { return count_; }
  // Before the pass, whether Count() is the signal's own: that of a sound
  // written as a stream is known only once it is read through.
  bool CountKnown() const { return countKnown_ || scanned_; }
  const LongSignalDetails& Details() const { return details_; }
  SignalScale Scale() const { return ScaleOf(details_.rangeFactor, details_.resolutionFactor); }
  const LongTimes& Times() const { return times_; }
  // From the first sample to a period past the last, the gaps included, in
  // seconds.
  double Duration() const;
  // The sample nearest to a time in seconds from the first sample; a time
  // inside a gap goes to the nearer of the samples around it.
  std::uint64_t Nearest(double seconds) const;

  // The codes of samples first to first + codes.size() - 1, all within
  // Count(). Throws std::runtime_error (in French, naming the file) when the
  // samples can no longer be read. Safe from several threads.
  virtual void Read(std::uint64_t first, std::span<std::uint16_t> codes) const = 0;

  // The one pass over every sample that makes the pyramid, counts the
  // clipped samples and checks what the opening could not (a file may then
  // turn out shorter, or another kind, and its details change). Throws
  // PassCancelled when `progress` says stop, std::runtime_error for a file
  // that cannot be read.
  void Scan(const PassProgress& progress = {});
  bool Scanned() const { return scanned_; }
  // Empty until the pass.
  const MinMaxPyramid& Pyramid() const { return pyramid_; }
  std::uint64_t ClippedCount() const { return clipped_; }

 protected:
  LongSignal() = default;
  // Makes pyramid_ and clipped_, and may change what the opening found.
  virtual void Pass(const PassProgress& progress) = 0;

  // Throws PassCancelled when the progress says stop.
  static void Report(const PassProgress& progress, std::uint64_t done, std::uint64_t total);

  std::uint64_t count_ = 0;
  bool countKnown_ = true;
  LongSignalDetails details_;
  LongTimes times_;
  MinMaxPyramid pyramid_;
  std::uint64_t clipped_ = 0;

 private:
  bool scanned_ = false;
};

// A long signal whose codes are in memory: a short file read whole, or a
// made one.
class MemorySignal : public LongSignal {
 public:
  MemorySignal(std::vector<std::uint16_t> codes, LongSignalDetails details, LongTimes times);
  void Read(std::uint64_t first, std::span<std::uint16_t> codes) const override;

 private:
  void Pass(const PassProgress& progress) override;
  std::vector<std::uint16_t> codes_;
};

// The stored table (its two factor words, then SampleCount samples, as
// SignalTable) with what goes with it, as a signal of its own, its samples
// copied and scanned: the gaps of its report in its times.
std::unique_ptr<MemorySignal> TableSignal(std::span<const std::uint16_t> table,
                                          const SignalDetails& details);

}  // namespace carvelo
