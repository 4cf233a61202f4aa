#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/measurements.h"
#include "command_line/command_line.h"

// "carvelo mesures FICHIER [--debut=S] [--fin=S] [--spectre=SORTIE.csv]": the
// figures of a stored signal, or of a stretch of it, one "key: value" line
// each, and its spectrum as CSV.
namespace carvelo {

struct MeasuresOptions {
  bool help = false;
  // Why the command line is not understood; empty when it is.
  std::string error;
  std::string file;
  // Seconds in the signal's own times (from its trigger sample, when it was
  // taken on one): the stretch measured starts at the first sample at or
  // after `start` and ends before `end`.
  std::optional<double> start;
  std::optional<double> end;
  std::string spectrumFile;
};

// Reads the arguments that follow "mesures".
MeasuresOptions ParseMeasures(std::span<const char* const> arguments);

std::string MeasuresHelp();
std::string MeasuresUsage();

// One "key: value" line per figure, "samples" first, numbers with a decimal
// point, nothing after the colon for a figure that does not apply or cannot
// be told.
std::vector<std::string> MeasurementLines(const Measurements& figures);

// "frequency_hz,amplitude_dbv", then one line per bin.
std::string SpectrumCsv(const Spectrum& spectrum);

// Reads the file, measures the stretch asked for, writes the spectrum if
// asked, prints the figures. ExitUsage for a stretch that is empty or goes
// beyond the signal, ExitFailed for a file that cannot be read or written.
int RunMeasures(const MeasuresOptions& options, const Streams& streams);

// The whole subcommand from the arguments after "mesures": help, usage,
// privileges dropped, run; returns the exit status.
int RunMeasuresCommand(std::span<const char* const> arguments);

}  // namespace carvelo
