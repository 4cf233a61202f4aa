// Recordings on the simulated card's virtual clock, where the loop may wait
// for the writer: minutes of signal run in about a second whatever the load
// on the machine.
#include "signal/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "signal/acquisition.h"
#include "signal/signal_engine.h"
#include "simulator/simulated_card.h"
#include "support/access_sequence.h"
#include "support/pacing_gap_print.h"
#include "support/port_trap.h"
#include "support/scripted_panel.h"

namespace carvelo {
namespace {

using Ticks = SimulatedCard::Ticks;

// Keeps everything it is handed, in order; gaps as (samples before, gap).
class MemorySink : public RecordingSink {
 public:
  void Begin(const RecordingStart& start) override {
    ++begun;
    this->start = start;
  }
  void Samples(std::span<const std::uint16_t> codes) override {
    Pass();
    this->codes.insert(this->codes.end(), codes.begin(), codes.end());
  }
  void Gap(const PacingGap& gap) override {
    ASSERT_EQ(gap.index, codes.size()) << "a gap out of its place";
    gaps.push_back(gap);
  }
  void MakeValid() override {}
  void Finish(const RecordingTotals& totals) override {
    ++finished;
    this->totals = totals;
  }
  std::uint64_t FileBytes() const override { return codes.size() * 2; }
  std::optional<std::uint64_t> FreeBytes() const override { return {}; }

  // Holds every write until Open(): a disk that does not follow.
  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = false;
    }
    opened_.notify_all();
  }

  int begun = 0;
  int finished = 0;
  RecordingStart start;
  RecordingTotals totals;
  std::vector<std::uint16_t> codes;
  std::vector<PacingGap> gaps;
  // Fails at this call to Samples, as a full disk would.
  std::size_t failAt = 0;

 private:
  void Pass() {
    if (++calls_ == failAt) throw std::runtime_error("« r.csv » : plus de place sur le disque");
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return !closed_; });
  }
  std::size_t calls_ = 0;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool closed_ = false;
};

SignalSource Triangle(double hertz, double volts) {
  SignalSource source;
  source.kind = SignalSource::Kind::Triangle;
  source.frequencyHz = hertz;
  source.amplitudeVolts = volts;
  return source;
}

RecordingSettings OnVirtualClock(std::uint32_t frequency, std::uint64_t periods) {
  RecordingSettings settings;
  settings.frequency = frequency;
  settings.periods = periods;
  settings.loopWaitsForWriter = true;
  return settings;
}

RecordingSummary RecordOn(const RecordingSettings& settings, RecordingSink& sink, auto& card) {
  Recording recording(settings, sink);
  recording.Start(card);
  recording.Wait();
  EXPECT_TRUE(recording.Ended());
  return recording.Summary();
}

// The recorder's loop is the acquisition's, period for period: the same
// accesses, so the same samples of the same signal.
TEST(Recording, MakesTheAcquisitionsAccessesAndTakesItsSamples) {
  SimulatedCard acquiring(SimulatedCard::Clock::Virtual);
  testing::LoggedSimulatedCard acquired(acquiring, 1'200'000);
  testing::ScriptedPanel panel;
  panel.acquisitionFrequency = "50000";
  panel.rangeIndex = 1;
  panel.resolutionIndex = 1;
  RangeCode = 1;
  Acquire(panel, acquired);
  RangeCode = 0;
  const std::vector<std::uint16_t> table(SignalTable.begin() + FirstSampleIndex, SignalTable.end());
  SignalTable.fill(0);
  SignalInfo = {};

  SimulatedCard recordingCard(SimulatedCard::Clock::Virtual);
  testing::LoggedSimulatedCard recorded(recordingCard, 1'200'000);
  RecordingSettings settings = OnVirtualClock(50000, 50'000);
  settings.rangeCode = 1;
  settings.resolutionIndex = 1;
  MemorySink sink;
  const RecordingSummary summary = RecordOn(settings, sink, recorded);
  ASSERT_EQ(summary.totals.end, RecordingEnd::DurationReached);
  // The logged card has no clock: the edges are timed on the computer's, as
  // on the real card, and the recording ends once its periods are spanned,
  // lost ones included. Every access up to its end is the acquisition's.
  ASSERT_GT(sink.codes.size(), 25'000u);
  ASSERT_EQ(recorded.Unlogged(), 0u);
  const testing::Accesses common(
      acquired.Log().begin(),
      acquired.Log().begin() + static_cast<std::ptrdiff_t>(recorded.Log().size()));
  EXPECT_TRUE(testing::SameAccesses(recorded.Log(), common));
  EXPECT_TRUE(std::equal(sink.codes.begin(), sink.codes.end(), table.begin()));
  EXPECT_EQ(sink.start.rangeFactor, 2);
  EXPECT_EQ(sink.start.resolutionFactor, 16);
  EXPECT_EQ(sink.start.frequency, 50000u);
}

struct Span {
  const char* name;
  std::uint32_t frequency;
  std::uint64_t periods;
  // Stalls: at a tick, so long.
  std::vector<std::pair<Ticks, Ticks>> stalls;
  std::vector<PacingGap> gaps;
  std::uint64_t periodsAfterTheLastSample = 0;
};

void PrintTo(const Span& span, std::ostream* out) {
  *out << span.name;
}

class RecordingSpan : public ::testing::TestWithParam<Span> {};

// A recording of a set length spans exactly its periods, samples and lost
// periods together, each gap placed at the sample after it; but for the
// periods missed at its last edge, after its last sample, which moved none:
// lost, without a gap.
TEST_P(RecordingSpan, SpansExactlyItsPeriodsWithItsGapsPlaced) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  for (const auto& [at, length] : GetParam().stalls) card.ScheduleStall(at, length);
  MemorySink sink;
  const RecordingSummary summary =
      RecordOn(OnVirtualClock(GetParam().frequency, GetParam().periods), sink, card);
  EXPECT_EQ(summary.totals.end, RecordingEnd::DurationReached);
  EXPECT_EQ(sink.finished, 1);
  EXPECT_EQ(sink.gaps, GetParam().gaps);
  std::int64_t lost = 0;
  for (const PacingGap& gap : sink.gaps) lost += gap.periods;
  EXPECT_EQ(summary.totals.lostPeriods,
            lost + static_cast<std::int64_t>(GetParam().periodsAfterTheLastSample));
  EXPECT_EQ(summary.totals.samples, sink.codes.size());
  EXPECT_EQ(summary.totals.samples + static_cast<std::uint64_t>(summary.totals.lostPeriods),
            GetParam().periods);
  EXPECT_EQ(summary.totals.gaps, sink.gaps.size());
  EXPECT_EQ(sink.totals, summary.totals);
  // Worked out between the gaps, the last one included.
  EXPECT_NEAR(summary.totals.clockPpm.value(), 0.0, 0.01);
}

// At 50000 Hz a period is 80 ticks; the loop's n-th edge comes at about
// 119 + 80 (n - 1) ticks. A stall of k + ½ periods in the wait for an edge
// loses k periods, at the sample after that edge.
constexpr Ticks P = 80;
constexpr Ticks Edge(Ticks n) {
  return 119 + (n - 1) * P;
}

INSTANTIATE_TEST_SUITE_P(
    Signal, RecordingSpan,
    ::testing::Values(Span{"OneBlock", 50000, 256, {}, {}},
                      Span{"NotWholeBlocks", 10000, 12345, {}, {}},
                      Span{"OneSecondAt50000", 50000, 50000, {}, {}},
                      Span{"GapsInAndAcrossBlocks",
                           50000,
                           100000,
                           {{Edge(1000) + 60, 7 * P / 2},
                            {Edge(2000) + 60, 21 * P / 2},
                            {Edge(70000) + 60, 7 * P / 2}},
                           {{1001, 3}, {1998, 10}, {69988, 3}}},
                      // The stall takes the edges from the 4998th on: the recording ends
                      // at the edge after it, with sample 4997 its last.
                      Span{"GapAcrossTheEnd", 50000, 5000, {{Edge(4997) + 60, 21 * P / 2}}, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A crystal a thousand millionths off and a stall of 50 ms each second, as
// real-time throttling makes them: the recorder hands each gap on counted in
// the card's own periods, 2500, which nominal periods would read 2502 or 2503,
// and its clock reads within 2 millionths.
TEST(Recording, CountsItsGapsInTheCardsOwnPeriods) {
  for (const double ppm : {-1000.0, 1000.0}) {
    SimulatedCard card(SimulatedCard::Clock::Virtual);
    card.SetCrystalErrorPpm(ppm);
    const double rate = 1.0 + ppm * 1e-6;
    std::vector<PacingGap> expected;
    for (Ticks second = 1; second <= 8; ++second) {
      // In the wait for the edge after the card's period m, past its high
      // half; 2500 and a half of its periods long.
      const Ticks m = second * 50000;
      card.ScheduleStall(static_cast<Ticks>(std::llround(static_cast<double>(Edge(m) + 60) / rate)),
                         static_cast<Ticks>(std::llround(2500.5 * P / rate)));
      expected.push_back({static_cast<std::size_t>(m + 1 - 2500 * (second - 1)), 2500});
    }
    MemorySink sink;
    const RecordingSummary summary = RecordOn(OnVirtualClock(50000, 10 * 50000), sink, card);
    ASSERT_EQ(summary.totals.end, RecordingEnd::DurationReached);
    EXPECT_EQ(sink.gaps, expected) << ppm << " ppm";
    EXPECT_EQ(summary.totals.lostPeriods, 8 * 2500) << ppm << " ppm";
    EXPECT_NEAR(summary.totals.clockPpm.value(), ppm, 2.0);
  }
}

// Two minutes at 10000 Hz of a slow triangle, with stalls: every sample is
// where the signal was at its true time, the gaps counted, across every
// block the ring turned over.
TEST(Recording, MinutesOfASlowTriangleStayContinuousAcrossBlocks) {
  constexpr std::uint32_t Frequency = 10000;
  constexpr std::uint64_t Periods = 120 * Frequency;
  const SignalSource source = Triangle(0.01, 9.5);
  SimulatedCard card(SimulatedCard::Clock::Virtual, source);
  // 4 µs per access: fewer accesses to a period, the same periods.
  card.SetBusTicks(16);
  constexpr Ticks Period = SimulatedCard::TicksPerSecond / Frequency;
  for (Ticks second = 7; second < 120; second += 13) {
    card.ScheduleStall(second * SimulatedCard::TicksPerSecond, 5 * Period + Period / 2);
  }
  RecordingSettings settings = OnVirtualClock(Frequency, Periods);
  // A small ring turns over hundreds of times.
  settings.ringSamples = 1 << 14;
  MemorySink sink;
  const Ticks start = card.NowTicks();
  const RecordingSummary summary = RecordOn(settings, sink, card);
  ASSERT_EQ(summary.totals.end, RecordingEnd::DurationReached);
  ASSERT_EQ(sink.gaps.size(), 9u);
  ASSERT_EQ(summary.totals.samples + static_cast<std::uint64_t>(summary.totals.lostPeriods),
            Periods);
  // One code is 4,9 mV; the triangle moves 0,38 V a second, 38 µV a sample.
  auto gap = sink.gaps.begin();
  std::int64_t lost = 0;
  std::size_t off = 0;
  for (std::size_t k = 0; k < sink.codes.size(); ++k) {
    for (; gap != sink.gaps.end() && gap->index <= k; ++gap) lost += gap->periods;
    const double seconds = static_cast<double>(start) / SimulatedCard::TicksPerSecond +
                           static_cast<double>(static_cast<std::int64_t>(k) + lost) / Frequency;
    const double expected = std::floor(source.VoltsAt(seconds) / 10.0 * 2048.0) + 2048;
    if (std::abs(sink.codes[k] - expected) > 1.0 && off++ < 5) {
      ADD_FAILURE() << "sample " << k << " is " << sink.codes[k] << ", expected " << expected;
    }
  }
  EXPECT_EQ(off, 0u);
}

// A writer held up, on a ring a loop cannot wait on: the recording stops
// rather than drop a sample, and says why; every sample taken still reaches
// the file once the writer goes on.
TEST(Recording, StopsWhenTheRingFillsAndKeepsEverySampleTaken) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  RecordingSettings settings = OnVirtualClock(50000, 0);
  settings.loopWaitsForWriter = false;
  settings.ringSamples = 1 << 12;
  MemorySink sink;
  sink.Close();
  Recording recording(settings, sink);
  recording.Start(card);
  while (recording.Status().samples < (1 << 12) - RecordingBlock) std::this_thread::yield();
  sink.Open();
  recording.Wait();
  const RecordingSummary summary = recording.Summary();
  EXPECT_EQ(summary.totals.end, RecordingEnd::RingFull);
  EXPECT_NE(summary.failure.find("n'a pas suivi"), std::string::npos) << summary.failure;
  EXPECT_NE(summary.failure.find("0,1 s d'échantillons"), std::string::npos) << summary.failure;
  // The loop took what the ring held, and the writer wrote it all.
  EXPECT_GE(summary.totals.samples, (1u << 12) - RecordingBlock);
  EXPECT_LE(summary.totals.samples, 1u << 12);
  EXPECT_EQ(sink.codes.size(), summary.totals.samples);
  EXPECT_EQ(sink.finished, 1);
  EXPECT_EQ(sink.totals.end, RecordingEnd::RingFull);
}

// A recording without a length runs until it is asked to stop; a writer that
// fails stops it too, and is what it ends on.
TEST(Recording, EndsWhenAskedOrWhenTheWriterFails) {
  for (const bool failing : {false, true}) {
    SimulatedCard card(SimulatedCard::Clock::Virtual);
    MemorySink sink;
    if (failing) sink.failAt = 50;
    Recording recording(OnVirtualClock(50000, 0), sink);
    recording.Start(card);
    if (!failing) {
      while (recording.Status().samples < 100'000) std::this_thread::yield();
      recording.Stop();
    }
    recording.Wait();
    const RecordingSummary summary = recording.Summary();
    if (failing) {
      EXPECT_EQ(summary.totals.end, RecordingEnd::WriterFailed);
      EXPECT_EQ(summary.failure, "« r.csv » : plus de place sur le disque");
      EXPECT_EQ(sink.finished, 0);
    } else {
      EXPECT_EQ(summary.totals.end, RecordingEnd::Stopped);
      EXPECT_TRUE(summary.failure.empty());
      EXPECT_EQ(sink.codes.size(), summary.totals.samples);
      EXPECT_EQ(sink.finished, 1);
      EXPECT_GE(summary.totals.samples, 100'000u);
    }
    EXPECT_EQ(recording.Status().end, summary.totals.end);
  }
}

// A card that stops answering ends the recording with the samples taken.
template <class Card>
struct DyingCard {
  Card& card;
  std::size_t accessesLeft;
  void WritePortByte(std::uint16_t port, std::uint8_t value) { card.WritePortByte(port, value); }
  void WritePortWord(std::uint16_t port, std::uint16_t value) { card.WritePortWord(port, value); }
  std::uint8_t ReadPortByte(std::uint16_t port) {
    if (accessesLeft > 0) --accessesLeft;
    if (accessesLeft == 0 && port == StatusPort) card.FreezeStatusBit(StatusPacingBit, true);
    return card.ReadPortByte(port);
  }
  std::uint16_t ReadPortWord(std::uint16_t port) { return card.ReadPortWord(port); }
  std::chrono::nanoseconds Now() const { return card.Now(); }
};

TEST(Recording, KeepsTheSamplesTakenBeforeTheCardStopsAnswering) {
  SimulatedCard simulated(SimulatedCard::Clock::Virtual);
  DyingCard<SimulatedCard> card{simulated, 100'000};
  MemorySink sink;
  const RecordingSummary summary = RecordOn(OnVirtualClock(50000, 0), sink, card);
  EXPECT_EQ(summary.totals.end, RecordingEnd::CardFailed);
  EXPECT_FALSE(summary.failure.empty());
  EXPECT_GT(summary.totals.samples, 1000u);
  EXPECT_EQ(sink.codes.size(), summary.totals.samples);
  EXPECT_EQ(sink.finished, 1);
}

// On a trigger the recording starts with the sample that crossed the level;
// a trigger that never comes leaves no file at all.
TEST(Recording, StartsOnItsTriggerOrNotAtAll) {
  RecordingSettings settings = OnVirtualClock(50000, 10'000);
  settings.trigger = Trigger{Slope::Rising, 2.0, 0, 1};
  {
    SimulatedCard card(SimulatedCard::Clock::Virtual);
    MemorySink sink;
    const RecordingSummary summary = RecordOn(settings, sink, card);
    EXPECT_EQ(summary.totals.end, RecordingEnd::DurationReached);
    ASSERT_EQ(sink.codes.size(), 10'000u);
    // 2 V on ±10 V is code 2457; the sample before was below it.
    EXPECT_GE(sink.codes.front(), 2457);
    EXPECT_LT(sink.codes.front(), 2457 + 30);
    EXPECT_EQ(sink.start.trigger, (TriggerMark{Slope::Rising, 2.0, 0}));
    EXPECT_TRUE(summary.fileMade);
  }
  settings.trigger->levelVolts = 6.0;
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  MemorySink sink;
  const RecordingSummary summary = RecordOn(settings, sink, card);
  EXPECT_EQ(summary.totals.end, RecordingEnd::TriggerNotSeen);
  EXPECT_NE(summary.failure.find("Aucun déclenchement en 1 s"), std::string::npos);
  EXPECT_EQ(sink.begun, 0);
  EXPECT_EQ(sink.finished, 0);
  EXPECT_FALSE(summary.fileMade);
}

// The live view's spans are the smallest and largest codes of each run of
// samples, the latest last.
// The spans and the gaps a live view draws from; a history that holds fewer
// gaps than were written gives the latest, and says so by its first.
TEST(Recording, KeepsTheSpansOfTheLatestSamplesForALiveView) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  card.ScheduleStall(Edge(1000) + 60, 7 * P / 2);
  card.ScheduleStall(Edge(2000) + 60, 21 * P / 2);
  card.ScheduleStall(Edge(70000) + 60, 7 * P / 2);
  MemorySink sink;
  Recording recording(OnVirtualClock(50000, 100'000), sink);
  recording.Start(card);
  recording.Wait();
  std::vector<CodeSpan> spans(1000);
  std::uint64_t first = 0;
  ASSERT_EQ(recording.RecentSpans(spans, first), 1000u);
  EXPECT_EQ(first, (100'000 - 16) / LiveSpanSamples - 1000);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto run =
        sink.codes.begin() + static_cast<std::ptrdiff_t>((first + i) * LiveSpanSamples);
    const auto [low, high] = std::minmax_element(run, run + LiveSpanSamples);
    ASSERT_EQ(spans[i].low, *low) << i;
    ASSERT_EQ(spans[i].high, *high) << i;
  }
  EXPECT_EQ(recording.Status().lastCode, sink.codes.back());
  EXPECT_EQ(recording.Status().samples, 100'000u - 16);

  std::vector<LiveGap> gaps(10);
  ASSERT_EQ(recording.RecentGaps(gaps, first), 3u);
  EXPECT_EQ(first, 0u);
  gaps.resize(3);
  EXPECT_EQ(gaps, (std::vector<LiveGap>{{1001, 3}, {1998, 13}, {69988, 16}}));
  std::vector<LiveGap> latest(2);
  ASSERT_EQ(recording.RecentGaps(latest, first), 2u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(latest, (std::vector<LiveGap>{{1998, 13}, {69988, 16}}));
}

// The real card's own code, every port access trapped, run by the loop's
// thread: a thread made after the ports are held makes the accesses of the
// recorder on the simulated card.
TEST(Recording, RunsTheRealCardsCodeFromItsOwnThread) {
  if (testing::PortTrapUnavailable != nullptr) GTEST_SKIP() << testing::PortTrapUnavailable;
  SimulatedCard directCard(SimulatedCard::Clock::Virtual);
  SimulatedCard trappedCard(SimulatedCard::Clock::Virtual);
  directCard.SetBusTicks(16);
  trappedCard.SetBusTicks(16);
  testing::LoggedSimulatedCard direct(directCard, 200'000);
  testing::LoggedSimulatedCard trapped(trappedCard, 200'000);
  const RecordingSettings settings = OnVirtualClock(20000, 4000);
  MemorySink directSink;
  RecordOn(settings, directSink, direct);
  RealCard card = RealCardWithoutPortRights::Make();
  MemorySink trappedSink;
  {
    testing::PortTrap trap(trapped);
    RecordOn(settings, trappedSink, card);
  }
  // Each run timed its edges on the computer's clock, and lost its own
  // periods: the shorter one's accesses begin the longer one's.
  const auto& shorter = trapped.Log().size() < direct.Log().size() ? trapped.Log() : direct.Log();
  const auto& longer = trapped.Log().size() < direct.Log().size() ? direct.Log() : trapped.Log();
  ASSERT_GT(shorter.size(), 1000u);
  EXPECT_TRUE(testing::SameAccesses(
      shorter, {longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(shorter.size())}));
  const std::size_t common = std::min(trappedSink.codes.size(), directSink.codes.size());
  EXPECT_TRUE(std::equal(trappedSink.codes.begin(),
                         trappedSink.codes.begin() + static_cast<std::ptrdiff_t>(common),
                         directSink.codes.begin()));
}

// While a recording holds the card, the windows' acquisition and emission
// are refused with a word, and an output clear waits for the recording's end,
// which does it once the loop has let the card go and the recording is
// collected.
TEST(Recording, HoldsTheCardAgainstTheWindowsOperationsUntilItsEnd) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  card.RecordOutput(true);
  CardEngine<SimulatedCard> engine(card);
  MemorySink sink;
  const Recording& recording = engine.StartRecording(OnVirtualClock(50000, 0), sink);
  EXPECT_EQ(engine.CurrentRecording(), &recording);
  testing::ScriptedPanel panel;
  panel.acquisitionFrequency = "50000";
  EXPECT_THROW(engine.Acquire(panel, std::nullopt), CardHeldByRecording);
  EXPECT_THROW(engine.Emit(panel), CardHeldByRecording);
  EXPECT_THROW(engine.StartRecording(OnVirtualClock(50000, 0), sink), CardHeldByRecording);
  EXPECT_TRUE(panel.Calls().empty());
  engine.ClearOutput();
  EXPECT_TRUE(card.OutputLog().empty());
  while (recording.Status().samples < 10'000) std::this_thread::yield();
  // A stop asked without waiting ends it; the card stays the recording's
  // until it is collected.
  engine.StopRecording();
  while (!recording.Ended()) std::this_thread::yield();
  EXPECT_EQ(recording.Status().end, RecordingEnd::Stopped);
  EXPECT_THROW(engine.Acquire(panel, std::nullopt), CardHeldByRecording);
  EXPECT_TRUE(card.OutputLog().empty());

  const std::optional<RecordingSummary> summary = engine.EndRecording();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->totals.end, RecordingEnd::Stopped);
  EXPECT_EQ(engine.CurrentRecording(), nullptr);
  ASSERT_EQ(card.OutputLog().size(), 1u);
  EXPECT_EQ(card.OutputLog().front().code, 2048);
  EXPECT_FALSE(engine.EndRecording().has_value());
  // The card is the windows' again.
  EXPECT_NO_THROW(engine.Acquire(panel, std::nullopt));
  SignalTable.fill(0);
  SignalInfo = {};
}

}  // namespace
}  // namespace carvelo
