/*
 * Runs the mesures subcommand. ParseMeasures turns the arguments into MeasuresOptions, and
 * RunMeasuresCommand prints help or usage or drops privileges and calls RunMeasures. RunMeasures
 * opens the file and has a SignalMeter measure the stretch asked for while a PartBar shows
 * progress. It then writes the spectrum CSV through a TemporaryFile if asked and prints the
 * figures built by MeasurementLines. Numbers go through std::to_chars, so they carry a decimal
 * point whatever the locale.
 */
#include "command_line/measures_command.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string_view>

#include "analysis/signal_meter.h"
#include "command_line/progress_bar.h"
#include "files/atomic_write.h"
#include "files/long_signal_file.h"
#include "files/option_numbers.h"
#include "signal/signal_table.h"

namespace carvelo {

namespace {

// Nine significant digits, a decimal point, an exponent only for the very
// small or large.
std::string Number(double value) {
  // 64 characters hold any double in general format with nine significant digits, exponent
  // included.
  std::array<char, 64> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 9);
  return std::string(text.data(), end);
}

// As many digits as give the value back: the bins' exact frequencies.
std::string Shortest(double value) {
  std::array<char, 64> text{};
  // Without a precision, to_chars gives the shortest text that reads back as the same double, e.g.
  // 37.5 rather than 37.5000000.
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), end);
}

std::string Number(std::size_t value) {
  return std::to_string(value);
}

bool EndsWithCsv(std::string_view path) {
  // A path shorter than four characters cannot hold ".csv"; the test ignores case, so "SORTIE.CSV"
  // passes.
  if (path.size() < 4) return false;
  std::string extension(path.substr(path.size() - 4));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".csv";
}

}  // namespace

MeasuresOptions ParseMeasures(std::span<const char* const> arguments) {
  MeasuresOptions options;
  // Sets the reason and returns the options, so each refusal below is a single return statement.
  const auto invalid = [&](std::string why) {
    options.error = std::move(why);
    return options;
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Help before "--" wins at once and ignores whatever follows, even a missing file.
    if (!optionsEnded && (argument == "-h" || argument == "--help")) {
      options.help = true;
      return options;
    }
    // After "--" every argument, even one starting with '-', is taken as the file.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" counts as a file name too; a second file name is refused instead of replacing the
    // first.
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      if (!options.file.empty()) return invalid("un seul fichier, pas " + Quoted(argument));
      options.file = argument;
      continue;
    }
    // The option's name runs up to '='. Without '=' the next argument is the value, so "--debut 2"
    // equals "--debut=2", and "--debut -1" takes "-1" as its value.
    const std::size_t equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    if (option != "--debut" && option != "--fin" && option != "--spectre") {
      return invalid("option inconnue " + Quoted(option));
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return invalid("l'option " + Quoted(option) + " demande une valeur");
    }
    // The spectrum path is checked for its extension only and is not parsed as a number.
    if (option == "--spectre") {
      if (!EndsWithCsv(value)) {
        return invalid("le spectre s'écrit en CSV : " + Quoted(value) + " doit finir par .csv");
      }
      options.spectrumFile = value;
      continue;
    }
    // A repeated --debut or --fin replaces the earlier value.
    const std::optional<double> seconds = ParseDecimalOption(value);
    if (!seconds) {
      return invalid("l'option " + Quoted(option) + " attend un nombre de secondes, pas " +
                     Quoted(value));
    }
    (option == "--debut" ? options.start : options.end) = *seconds;
  }
  // Reached only when no help was asked for, so "mesures --help" needs no file.
  if (options.file.empty()) return invalid("fichier manquant");
  return options;
}

std::string MeasuresUsage() {
  return "Utilisation : carvelo mesures FICHIER [--debut=S] [--fin=S] [--spectre=SORTIE.csv]\n"
         "Essayez « carvelo mesures --help » pour plus d'informations.\n";
}

std::string MeasuresHelp() {
  return "Utilisation : carvelo mesures FICHIER [OPTION]...\n"
         "Lit FICHIER (CSV ou WAV de Carvelo, tout son lisible, ou CSV de tensions) et\n"
         "affiche les mesures du signal, une par ligne « clé: valeur », les nombres avec un\n"
         "point décimal, chaque échantillon à son temps vrai, les périodes perdues comptées ;\n"
         "rien après les deux-points quand une mesure ne s'applique pas ou que ce qui reste\n"
         "du signal ne permet pas de la dire (un signal sans période n'a ni fréquence ni\n"
         "sinus).\n"
         "\n"
         "Les temps sont ceux du tracé et de la colonne time_s : depuis le premier\n"
         "échantillon, ou depuis l'échantillon de déclenchement (négatifs avant lui), en\n"
         "secondes avec une virgule ou un point.\n"
         "      --debut=S        mesurer à partir de S secondes (par défaut le premier\n"
         "                       échantillon)\n"
         "      --fin=S          mesurer jusqu'à S secondes, exclues (par défaut la fin)\n"
         "      --spectre=SORTIE.csv\n"
         "                       écrire aussi le spectre en CSV, une ligne par raie :\n"
         "                       frequency_hz,amplitude_dbv\n"
         "  --                   la fin des options : ce qui suit est le fichier\n"
         "  -h, --help           afficher cette aide et quitter\n"
         "\n"
         "États de sortie : 0 fait ; 1 un fichier n'a pu être lu ou écrit ; 2 ligne de\n"
         "commande incorrecte, ou plage vide ou hors du signal.\n";
}

std::vector<std::string> MeasurementLines(const Measurements& m) {
  // A figure without a value prints its key, the colon and a space, then nothing.
  const auto line = [](std::string_view key, const std::optional<double>& value) {
    return std::string(key) + ": " + (value ? Number(*value) : std::string());
  };
  // Generic over the value so one lambda serves each optional counter, printed as a whole number
  // by to_string.
  const auto count = [](std::string_view key, const auto& value) {
    return std::string(key) + ": " + (value ? std::to_string(*value) : std::string());
  };
  return {
      "samples: " + Number(m.samples),
      count("lost_periods", m.lostPeriods),
      count("gap_count", m.gapCount),
      line("min_v", m.minVolts),
      line("max_v", m.maxVolts),
      line("peak_to_peak_v", m.peakToPeakVolts),
      line("mean_v", m.meanVolts),
      line("rms_v", m.rmsVolts),
      line("ac_rms_v", m.acRmsVolts),
      "clipped: " + Number(m.clipped),
      line("frequency_hz", m.frequencyHz),
      line("period_s", m.periodSeconds),
      line("duty_cycle", m.dutyCycle),
      line("rise_time_s", m.riseSeconds),
      line("fall_time_s", m.fallSeconds),
      line("spectrum_span_s", m.spectrumSpanSeconds),
      line("spectrum_peak_hz", m.spectrumPeakHz),
      line("spectrum_peak_dbv", m.spectrumPeakDbv),
      line("sine_frequency_hz", m.sineFrequencyHz),
      line("sine_amplitude_v", m.sineAmplitudeVolts),
      line("sine_offset_v", m.sineOffsetVolts),
      line("sinad_db", m.sinadDb),
      line("thd_db", m.thdDb),
      line("snr_db", m.snrDb),
      line("sfdr_db", m.sfdrDb),
      line("enob_bits", m.enobBits),
  };
}

// Bin k's frequency is k × binHz, written in shortest form: with binHz 12.5, bin 3 gives "37.5,".
// The reserve assumes about 32 characters a line.
std::string SpectrumCsv(const Spectrum& spectrum) {
  std::string text = "frequency_hz,amplitude_dbv\n";
  text.reserve(text.size() + spectrum.dbv.size() * 32);
  for (std::size_t k = 0; k < spectrum.dbv.size(); ++k) {
    text += Shortest(static_cast<double>(k) * spectrum.binHz);
    text += ',';
    text += Number(spectrum.dbv[k]);
    text += '\n';
  }
  return text;
}

int RunMeasures(const MeasuresOptions& options, const Streams& streams) {
  return detail::Guarded(streams, [&] {
    // A long file is read no further than its settings and the stretch
    // measured; a short one whole, as the windows open it.
    std::unique_ptr<LongSignal> opened = PeekLongSignal(options.file);
    // PeekLongSignal reads little of the file. Only when the signal holds no more than SampleCount
    // samples is it opened again whole.
    if (opened->Count() <= SampleCount) opened = OpenLongSignal(options.file);
    // Count and notice are read here because the pointer is moved into SignalToMeasure below.
    const std::uint64_t count = opened->Count();
    const std::string notice = opened->Details().notice;
    if (!notice.empty()) streams.err << "carvelo : " << notice << '\n';
    const MeasuredSignal measured = SignalToMeasure(std::move(opened));
    const SignalExtent extent = ExtentOf(measured);
    SignalMeter meter;
    const Analysis* analysis = nullptr;
    try {
      // The bar lives inside the try, so its line is cleared before any range error is printed.
      PartBar bar(streams.terminal);
      // An absent --debut or --fin falls back to the signal's first time or its end.
      analysis = &meter.Measure(
          measured, {options.start.value_or(extent.first), options.end.value_or(extent.end)},
          [&bar](std::uint64_t done, std::uint64_t total) {
            bar.Show(done, total);
            return true;
          });
    } catch (const RangeError& refused) {
      streams.err << "carvelo mesures : " << refused.what() << '\n' << MeasuresUsage();
      return ExitUsage;
    }
    // A file shorter than SampleCount is measured as it is, and the user is told its samples are
    // not repeated.
    if (count < SampleCount) {
      streams.err << "carvelo mesures : seuls les " << count
                  << " échantillons du fichier sont mesurés, sans leur répétition\n";
    }
    // With no lost-periods figure the samples' times are unknown, and the count of unplaced
    // periods is reported instead; the spectrum notice below is then skipped.
    if (!analysis->figures.lostPeriods) {
      const bool one = measured.unplacedPeriods == 1;
      streams.err << "carvelo mesures : " << measured.unplacedPeriods
                  << (one ? " période perdue n'est placée" : " périodes perdues ne sont placées")
                  << " par aucun trou de la liste du fichier : les temps des échantillons de la "
                     "plage ne sont pas connus, seules les tensions sont mesurées\n";
    } else if (!options.spectrumFile.empty() && analysis->spectrum.dbv.empty()) {
      // Given only when a spectrum file was asked for and the time-placed spectrum came out empty.
      streams.err << "carvelo mesures : pas de spectre, les échantillons de la plage en "
                     "occupent moins du huitième, le reste perdu\n";
    }
    if (!options.spectrumFile.empty()) {
      // The spectrum is written and committed before any figure is printed.
      TemporaryFile file(options.spectrumFile);
      file.Write(SpectrumCsv(analysis->spectrum));
      file.Commit();
    }
    for (const std::string& line : MeasurementLines(analysis->figures)) {
      streams.out << line << '\n';
    }
    return ExitDone;
  });
}

int RunMeasuresCommand(std::span<const char* const> arguments) {
  const MeasuresOptions options = ParseMeasures(arguments);
  // Help is tested before the error, matching ParseMeasures, which returns at once on help.
  if (options.help) {
    std::cout << MeasuresHelp();
    return ExitDone;
  }
  if (!options.error.empty()) {
    std::cerr << "carvelo mesures : " << options.error << '\n' << MeasuresUsage();
    return ExitUsage;
  }
  // A file is all it reads: nothing of the process's privileges is kept.
  if (!detail::DropPrivilegesForSimulation(false)) return ExitFailed;
  // Progress is drawn on standard error only when it is a terminal; with nullptr the PartBar draws
  // nothing.
  return RunMeasures(options, {std::cout, std::cerr, ::isatty(STDERR_FILENO) ? stderr : nullptr});
}

}  // namespace carvelo
