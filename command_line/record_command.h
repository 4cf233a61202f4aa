#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "card/card_operations.h"
#include "card/port_access.h"
#include "command_line/command_line.h"
#include "files/recording_file.h"
#include "files/recording_texts.h"
#include "signal/recording.h"
#include "signal/stop_signals.h"

// "carvelo enregistrement FICHIER [--duree=DURÉE]": an acquisition without
// end, streamed to a CSV or WAV file until its duration is spanned or Ctrl+C,
// SIGTERM, SIGHUP or SIGQUIT ends it, the file complete either way.
namespace carvelo {

struct RecordOptions {
  // As an acquisition's, but --strict.
  CommandOptions common;
  // Pacing periods to span: --duree × the frequency; 0 without --duree.
  std::uint64_t periods = 0;
};

// Reads the arguments that follow "enregistrement".
RecordOptions ParseRecord(std::span<const char* const> arguments);

std::string RecordHelp();
std::string RecordUsage();

// What the recording is asked for on the command line; on a virtual clock a
// test lets the loop wait for the writer.
RecordingSettings RecordingSettingsFor(const RecordOptions& options);

namespace detail {

void ShowStatus(std::FILE* terminal, const std::string& text);
void ClearStatus(std::FILE* terminal);

// The end of a recording: the summary, or why it failed, and the exit status.
int EndRecording(const RecordOptions& options, const Recording& recording, RecordingSink& sink,
                 const Streams& streams);

}  // namespace detail

// Records on `card` until its duration is spanned or a signal asks it to
// stop; returns the exit status: 0 with the file complete, 1 when the
// recording failed (what it took is in the file all the same).
template <PortAccess Card>
int RunRecord(const RecordOptions& options, const RecordingSettings& settings, Card& card,
              const Streams& streams) {
  return detail::Guarded(streams, [&] {
    const std::string& path = options.common.file;
    CheckRecordingFile(path, settings.frequency);
    const auto sink = options.common.spreadsheet
                          ? MakeRecordingFile(path, CardOrigin, SignalFormat::SpreadsheetCsv)
                          : MakeRecordingFile(path, CardOrigin);
    const StopSignals signals;
    Recording recording(settings, *sink);
    // The card's ports are held already: the loop's thread, made here, gets
    // their rights.
    recording.Start(card);
    if (settings.realTime) streams.err << "carvelo : " << recording.RealTime().Describe() << '\n';
    auto lastDrawn = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (!recording.Ended()) {
      if (StopAsked()) recording.Stop();
      const auto now = std::chrono::steady_clock::now();
      if (streams.terminal != nullptr && now - lastDrawn >= std::chrono::milliseconds(250)) {
        detail::ShowStatus(streams.terminal, RecordStatusText(recording.Status()));
        lastDrawn = now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    recording.Wait();
    if (streams.terminal != nullptr) detail::ClearStatus(streams.terminal);
    if (StopAsked()) {
      // As an interrupted acquisition leaves it.
      ClearOutput(card);
      ReleasePpi(card);
    }
    return detail::EndRecording(options, recording, *sink, streams);
  });
}

// The whole subcommand from its arguments, "enregistrement" first: help,
// usage, the card opened as for an acquisition, run; the exit status.
int RunRecordCommand(std::span<const char* const> arguments);

}  // namespace carvelo
