#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "signal/operation_report.h"
#include "signal/trigger.h"

// The one stored signal, shared by the acquisition (its only writer), the
// emission and the values listing.
namespace carvelo {

class LongSignal;

inline constexpr std::size_t SampleCount = 200'000;

// Word 0: how much narrower than ±10 V the input range was (1, 2, 4 or 8).
inline constexpr std::size_t RangeFactorIndex = 0;
// Word 1: 2 to the power of (12 - bits kept): 1, 16 or 64.
inline constexpr std::size_t ResolutionFactorIndex = 1;
// Words 2 .. 200001: the samples, in time order, at the kept resolution.
inline constexpr std::size_t FirstSampleIndex = 2;

// All zero until the first acquisition.
extern std::array<std::uint16_t, SampleCount + FirstSampleIndex> SignalTable;

// Everything that goes with the stored table. The acquisition and an opened
// file replace it with the table, in one assignment, so that no companion is
// left over from an earlier signal.
struct SignalDetails {
  // The sampling frequency the signal was taken at, in hertz; for a foreign
  // file, its own rate. 0 until the first acquisition.
  std::uint32_t frequency = 0;
  // How well the acquisition behind the signal kept its pace; nothing until
  // the first acquisition, nor for a file that does not say.
  std::optional<OperationReport> report;
  // Where the signal came from: the card as CardOrigin names it, or
  // "imported NAME" for another tool's file.
  std::string origin;
  // When the acquisition completed, in ISO 8601 UTC ("2026-12-15T09:30:00Z").
  std::string acquiredAt;
  // What the user is to be told about how an opened file became the stored
  // signal (a short file repeated, a long one cut), in French; empty when
  // there is nothing to tell.
  std::string notice;
  // The trigger the acquisition started on; nothing when it started at once.
  std::optional<TriggerMark> trigger;
  // How many of the table's samples are the source's own: fewer for another
  // tool's short file, repeated to fill the table for the emission, whose
  // measurements keep to its own.
  std::size_t ownSamples = SampleCount;
  // The recording the table is an excerpt of, read where it lies and
  // scanned: the plot window draws and measures all of it. Nothing when the
  // table is the whole signal.
  std::shared_ptr<const LongSignal> source{};
  bool operator==(const SignalDetails&) const = default;
};

// What goes with SignalTable now; all empty until the first acquisition.
extern SignalDetails SignalInfo;

// The card in use as signal files name it: "simulated SIGNAL", SIGNAL being
// the simulated input as given on the command line, followed by its crystal's
// error when it has one (", crystal +1000 ppm"), or "real". Set once at
// start-up.
extern std::string CardOrigin;

// The whole stored signal outside the globals: the table with its two factor
// words (SampleCount + FirstSampleIndex words, as in SignalTable), and what
// goes with it.
struct StoredSignal : SignalDetails {
  std::vector<std::uint16_t> table;
};

// A copy of the stored signal, and its replacement whole. ReplaceSignal takes
// a signal read in full, so that nothing changes unless everything is there.
StoredSignal CurrentSignal();
void ReplaceSignal(const StoredSignal& signal);

// Gain code of the chosen input range, 0..3, as sent to the card. Written only
// by the range list's change handler.
extern std::uint8_t RangeCode;

// Each operation's own buffer, between the card and the table; it lives only
// while that operation runs.
using WorkBuffer = std::array<std::uint16_t, SampleCount>;

// Writes a word in every memory page of the buffer, through a volatile
// pointer so that the writes stay: the system maps a fresh buffer's pages on
// their first touch, which must not fall inside a paced loop.
void TouchPages(WorkBuffer& buffer);

}  // namespace carvelo
