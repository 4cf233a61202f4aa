#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signal/recording.h"

// A recording's texts in French, as the command line's status line and the
// recorder window both show them: its duration as typed, where it stands,
// and how it went.
namespace carvelo {

// Pacing periods in DURÉE at `frequency`: seconds as every number of the
// command line takes them ("90", "1,5", "0.25", "2e3") or H:MM:SS
// ("1:30:00"), rounded to the nearest period;
// nothing for any other text, a duration under one period or over
// 9999:59:59.
std::optional<std::uint64_t> DurationPeriods(std::string_view text, std::uint32_t frequency);

// Why DurationPeriods refused `text`: "durée « 1:5 » incorrecte ; en
// secondes (90, 1,5) ou en H:MM:SS (1:30:00), d'une période à 9999:59:59".
std::string DurationProblem(std::string_view text);

// "60,0123": seconds to the tenth of a millisecond, with a decimal comma,
// as the summaries of an acquisition and of a recording give them.
std::string SecondsText(std::chrono::nanoseconds duration);

// "00:01:23", "12:00:05".
std::string ElapsedText(std::chrono::nanoseconds elapsed);

// "0 période perdue", "1 période perdue en 1 trou", "12 périodes perdues en
// 3 trous".
std::string LostPeriodsText(std::int64_t periods, std::uint64_t gaps);

// "3 h 12 min", "12 min", "45 s".
std::string TimeLeftText(std::chrono::seconds left);

// "00:01:23  4150000 échantillons, 12 périodes perdues en 3 trous, 12,5 Mo,
// disque : 3 h 12 min", or that the trigger is awaited.
std::string RecordStatusText(const RecordingStatus& status);

// "3000000 échantillons à 50000 Hz en 60,0123 s, 12 périodes perdues en 3
// trous ; le plus long : 8 périodes avant l'échantillon 120345 ; horloge de
// la carte : +0,4 ppm ; « r.wav », 6,0 Mo".
std::string RecordSummaryText(std::uint32_t frequency, const std::string& file,
                              const RecordingSummary& summary, std::uint64_t fileBytes);

// "« r.wav » garde ce qui a été enregistré jusque-là": after a failure.
std::string KeptText(const std::string& file);

// "arrêté avant le déclenchement, aucun échantillon n'a été enregistré et
// aucun fichier écrit".
std::string NothingRecordedText();

}  // namespace carvelo
