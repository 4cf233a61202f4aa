/*
 * Reads and writes the stored signal as a CSV or a WAV file, and copies it to and from the
 * program's Signal globals. Writing picks the format from the extension and checks that every code
 * fits the resolution. It then puts the settings lines (as "# " lines in a CSV, as the comment of
 * a WAV) and the samples into a TemporaryFile, which is synced and renamed over the target.
 * Reading lets libsndfile try first. A sound whose comment starts with the format line is read as
 * Carvelo's own, and so is a text starting "# format:". Anything else is imported as a foreign
 * signal, scaled to 12 bits over ±10 V and repeated or cut to SampleCount. Every failure is a
 * SignalFileError naming the file.
 */
#include "signal/signal_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <utility>

#include "signal/signal_scale.h"
#include "signal/signal_table.h"

namespace carvelo {

namespace {

constexpr std::string_view FormatKey = "format";
constexpr std::string_view FormatValue = "carvelo-signal 1";
constexpr std::string_view FormatName = "carvelo-signal";
constexpr std::string_view CsvColumns = "index,time_s,code,volts";
// The table holds FirstSampleIndex words ahead of its SampleCount samples.
constexpr std::size_t TableWords = SampleCount + FirstSampleIndex;
// Above any rate a sound file is likely to carry; files claiming more are
// taken for damaged.
constexpr std::int64_t HighestRate = 1'000'000;
// The acquisition's own default, for a column of volts that gives no times.
constexpr std::uint32_t UntimedRate = 25'000;

struct RangeEntry {
  std::uint16_t factor;
  std::string_view volts;
};
// The range factor against the volts as range_v writes them; ParseSettings matches on this exact
// text, so "10.0" is refused.
constexpr std::array<RangeEntry, 4> Ranges{{{1, "10"}, {2, "5"}, {4, "2.5"}, {8, "1.25"}}};

struct ResolutionEntry {
  std::uint16_t factor;
  int bits;
};
// The resolution factor against the bits it keeps: 4096 codes over 16 are 256, so 8 bits, and 4096
// over 64 are 64, so 6 bits.
constexpr std::array<ResolutionEntry, 3> Resolutions{{{1, 12}, {16, 8}, {64, 6}}};

std::string Quoted(std::string_view text) {
  return "« " + std::string(text) + " »";
}

std::string FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

[[noreturn]] void Fail(std::string_view path, const std::string& why) {
  throw SignalFileError(Quoted(path) + " : " + why);
}

[[noreturn]] void FailAtLine(std::string_view path, std::size_t line, const std::string& why) {
  throw SignalFileError(Quoted(path) + ", ligne " + std::to_string(line) + " : " + why);
}

// French reasons for the common errors, and the C library's text for any other.
std::string SystemReason(int error) {
  switch (error) {
    case ENOENT:
      return "fichier ou dossier introuvable";
    case EACCES:
    case EPERM:
      return "accès refusé";
    case EISDIR:
      return "c'est un dossier";
    case ENOSPC:
      return "plus de place sur le disque";
    case EROFS:
      return "système de fichiers en lecture seule";
    default:
      return std::strerror(error);
  }
}

// The shortest decimal text of an integer; 64 characters hold the digits of any integer type.
template <class Number>
std::string NumberText(Number value) {
  std::array<char, 64> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), end);
}

// Decimal point, no exponent, as few digits as give the value back exactly.
std::string FixedText(double value) {
  // 400 characters hold a double's longest fixed form, some 300 digits before or after the point.
  std::array<char, 400> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return std::string(text.data(), end);
}

template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
  // Refuses an empty text and a partial parse ("12abc", " 12", or "+5", which from_chars does not
  // take), and for floating types an infinite or NaN value.
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return {};
  }
  return value;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits on '\n'; a '\r' before it is dropped, and a last empty line too.
std::vector<std::string_view> Lines(std::string_view text) {
  // "a\r\nb\n" gives "a" and "b"; "a\n\nb" keeps the empty middle line; an empty text gives no
  // line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// There is always at least one field: "" gives one empty field, and "a,,b" gives three.
std::vector<std::string_view> Fields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t end = line.find(separator);
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end + 1);
  }
}

// Gives 0 for a factor the table lacks, as RangeVoltsOf gives an empty text; CheckedBits takes
// either as the sign of no signal.
int BitsOf(std::uint16_t resolutionFactor) {
  for (const ResolutionEntry& entry : Resolutions) {
    if (entry.factor == resolutionFactor) return entry.bits;
  }
  return 0;
}

std::string_view RangeVoltsOf(std::uint16_t rangeFactor) {
  for (const RangeEntry& entry : Ranges) {
    if (entry.factor == rangeFactor) return entry.volts;
  }
  return {};
}

// Everything but the samples, checked, from a file's "key: value" lines.
struct Settings {
  StoredSignal signal;
  int bits = 0;
};

Settings ParseSettings(std::string_view path,
                       const std::vector<std::pair<std::string, std::string>>& lines) {
  // A key given twice keeps its last value; std::less<> lets a string_view key be looked up
  // without a copy.
  std::map<std::string, std::string, std::less<>> values;
  for (const auto& [key, value] : lines) values.insert_or_assign(key, value);
  // Throws for a missing key, so every setting read through it is required.
  const auto field = [&](std::string_view key) -> const std::string& {
    const auto found = values.find(key);
    if (found == values.end()) Fail(path, "réglage " + Quoted(key) + " absent de l'en-tête");
    return found->second;
  };
  const auto outOfRange = [&](std::string_view key, std::string_view allowed) {
    Fail(path, "réglage " + Quoted(key) + " incorrect : " + Quoted(field(key)) + " (" +
                   std::string(allowed) + ")");
  };

  Settings settings;
  StoredSignal& signal = settings.signal;
  // The sample words stay 0 until the caller fills them.
  signal.table.assign(TableWords, 0);

  const auto rate = ParseNumber<std::int64_t>(field("rate_hz"));
  if (!rate || *rate < 1 || *rate > HighestRate) outOfRange("rate_hz", "de 1 à 1000000 Hz");
  signal.frequency = static_cast<std::uint32_t>(*rate);

  // range_v and bits are matched by their exact text, then the factor words must name the same
  // entries: range_v 2.5 needs range_factor 4. A factor that does not parse gives nothing, which
  // never equals a factor.
  const auto range = std::find_if(Ranges.begin(), Ranges.end(),
                                  [&](const RangeEntry& e) { return e.volts == field("range_v"); });
  if (range == Ranges.end()) outOfRange("range_v", "10, 5, 2.5 ou 1.25");
  const auto bits = std::find_if(Resolutions.begin(), Resolutions.end(), [&](const auto& e) {
    return std::to_string(e.bits) == field("bits");
  });
  if (bits == Resolutions.end()) outOfRange("bits", "12, 8 ou 6");
  if (ParseNumber<std::uint16_t>(field("range_factor")) != range->factor) {
    outOfRange("range_factor",
               std::to_string(range->factor) + " pour range_v " + std::string(range->volts));
  }
  if (ParseNumber<std::uint16_t>(field("resolution_factor")) != bits->factor) {
    outOfRange("resolution_factor",
               std::to_string(bits->factor) + " pour bits " + std::to_string(bits->bits));
  }
  signal.table[RangeFactorIndex] = range->factor;
  signal.table[ResolutionFactorIndex] = bits->factor;
  settings.bits = bits->bits;

  if (ParseNumber<std::uint64_t>(field("samples")) != SampleCount) {
    outOfRange("samples", "toujours " + std::to_string(SampleCount));
  }
  // Any non-empty card text is kept as it is.
  signal.origin = field("card");
  if (signal.origin.empty()) outOfRange("card", "simulated SIGNAL ou real");

  const std::string& time = field("acquired_at");
  // Only the shape is checked: 20 characters, with '-', 'T', ':' and 'Z' at fixed places and
  // digits elsewhere.
  bool timeWellFormed = time.size() == 20;
  for (std::size_t i = 0; timeWellFormed && i < time.size(); ++i) {
    const char c = time[i];
    if (i == 4 || i == 7) {
      timeWellFormed = c == '-';
    } else if (i == 10) {
      timeWellFormed = c == 'T';
    } else if (i == 13 || i == 16) {
      timeWellFormed = c == ':';
    } else if (i == 19) {
      timeWellFormed = c == 'Z';
    } else {
      timeWellFormed = c >= '0' && c <= '9';
    }
  }
  if (!timeWellFormed) outOfRange("acquired_at", "date ISO 8601 en UTC, 2026-12-15T09:30:00Z");
  signal.acquiredAt = time;

  // duration_s and lost_periods come both or neither; with both, the report is rebuilt from the
  // duration rounded to nanoseconds, then given the lost periods.
  const bool hasDuration = values.contains("duration_s");
  if (hasDuration != values.contains("lost_periods")) {
    Fail(path, hasDuration ? "réglage « lost_periods » absent de l'en-tête"
                           : "réglage « duration_s » absent de l'en-tête");
  }
  if (hasDuration) {
    const auto seconds = ParseNumber<double>(field("duration_s"));
    if (!seconds || *seconds <= 0 || *seconds > 1e6) outOfRange("duration_s", "secondes, > 0");
    const auto lost = ParseNumber<std::int64_t>(field("lost_periods"));
    if (!lost || *lost < 0) outOfRange("lost_periods", "entier positif ou nul");
    OperationReport report = MakeOperationReport(
        signal.frequency, std::chrono::nanoseconds(std::llround(*seconds * 1e9)));
    report.lostPeriods = *lost;
    signal.report = report;
  }
  return settings;
}

// Whether a "key: value" line, and which.
std::optional<std::pair<std::string, std::string>> SettingLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return std::pair{std::string(Trimmed(line.substr(0, colon))),
                   std::string(Trimmed(line.substr(colon + 1)))};
}

// The exact text, version included.
void CheckFormat(std::string_view path, std::string_view value) {
  if (value != FormatValue) {
    Fail(path, "format inconnu " + Quoted(value) + " ; ce Carvelo lit " + Quoted(FormatValue));
  }
}

StoredSignal ParseCarveloCsv(std::string_view path, std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  std::vector<std::pair<std::string, std::string>> settings;
  std::size_t at = 0;
  // Every leading '#' line must be a setting. ReadSignalFile hands over only texts starting "#
  // format:", so the first setting is the format line that CheckFormat reads. Line numbers in
  // messages count from 1.
  for (; at < lines.size() && lines[at].starts_with('#'); ++at) {
    const auto setting = SettingLine(lines[at].substr(1));
    if (!setting) FailAtLine(path, at + 1, "réglage illisible, « # clé: valeur » attendu");
    settings.push_back(*setting);
  }
  CheckFormat(path, settings.front().second);
  Settings parsed = ParseSettings(path, settings);
  if (at == lines.size() || lines[at] != CsvColumns) {
    FailAtLine(path, at + 1, "ligne des colonnes " + Quoted(CsvColumns) + " attendue");
  }
  ++at;

  // The largest code at the file's resolution: 8 bits give 255.
  const std::uint32_t highest = (1u << parsed.bits) - 1;
  auto sample = parsed.signal.table.begin() + FirstSampleIndex;
  std::size_t index = 0;
  for (; at < lines.size(); ++at, ++index) {
    const std::size_t line = at + 1;
    // Past SampleCount rows, only a blank last line, such as one of spaces, is let through.
    if (index == SampleCount) {
      if (Trimmed(lines[at]).empty() && at + 1 == lines.size()) break;
      FailAtLine(path, line, "plus de " + std::to_string(SampleCount) + " échantillons");
    }
    const std::vector<std::string_view> fields = Fields(lines[at], ',');
    if (fields.size() != 4) FailAtLine(path, line, "4 colonnes attendues");
    // Each row's index must equal its place: the tenth row must say 9.
    const auto number = ParseNumber<std::uint64_t>(fields[0]);
    if (!number) FailAtLine(path, line, "index incorrect " + Quoted(fields[0]));
    if (*number != index) {
      FailAtLine(path, line, "index " + Quoted(fields[0]) + " au lieu de " + std::to_string(index));
    }
    // The time and volts columns must be numbers but are not kept; only the code goes into the
    // table.
    if (!ParseNumber<double>(fields[1])) {
      FailAtLine(path, line, "temps incorrect " + Quoted(fields[1]));
    }
    const auto code = ParseNumber<std::uint32_t>(fields[2]);
    if (!code) FailAtLine(path, line, "code incorrect " + Quoted(fields[2]));
    if (*code > highest) {
      FailAtLine(path, line,
                 "le code " + std::string(fields[2]) + " ne tient pas sur " +
                     std::to_string(parsed.bits) + " bits (0 à " + std::to_string(highest) + ")");
    }
    if (!ParseNumber<double>(fields[3])) {
      FailAtLine(path, line, "tension incorrecte " + Quoted(fields[3]));
    }
    *sample++ = static_cast<std::uint16_t>(*code);
  }
  if (index < SampleCount) {
    Fail(path, "le fichier s'arrête après " + std::to_string(index) + " échantillons sur " +
                   std::to_string(SampleCount));
  }
  return std::move(parsed.signal);
}

// Signal values in -1..1 (and beyond, clipped) as a 12-bit ±10 V table,
// repeated or cut to SampleCount, with the notice that says which.
StoredSignal ForeignSignal(std::string_view path, const std::vector<double>& values,
                           std::uint64_t total, std::uint32_t frequency) {
  // Factors 1 and 1 are 10 V and 12 bits in Ranges and Resolutions.
  StoredSignal signal;
  signal.table.assign(TableWords, 0);
  signal.table[RangeFactorIndex] = 1;
  signal.table[ResolutionFactorIndex] = 1;
  // The values, never empty from either caller, repeat from the start: three values fill the table
  // as 0, 1, 2, 0, 1, 2 and so on.
  for (std::size_t k = 0; k < SampleCount; ++k) {
    const double x = values[k % values.size()];
    // x = 0 gives 2048, 0.5 gives 3072, -1 gives 0, and 1 gives 4096, clamped to 4095.
    const long code = std::clamp(std::lround(x * 2048) + 2048, 0L, 4095L);
    signal.table[FirstSampleIndex + k] = static_cast<std::uint16_t>(code);
  }
  signal.frequency = frequency;
  const std::string name = FileName(path);
  signal.origin = "imported " + name;
  struct stat status {};
  // The acquisition time is the file's modification time, or the current time when stat fails.
  const std::time_t modified =
      ::stat(std::string(path).c_str(), &status) == 0
          ? status.st_mtime
          : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  signal.acquiredAt = UtcTimestamp(std::chrono::system_clock::from_time_t(modified));
  // A total of exactly SampleCount leaves no notice.
  if (total < SampleCount) {
    signal.notice = Quoted(name) + " : " + std::to_string(total) +
                    " échantillons, répétés pour remplir les " + std::to_string(SampleCount) +
                    " du signal";
  } else if (total > SampleCount) {
    signal.notice = Quoted(name) + " : " + std::to_string(total) + " échantillons, seuls les " +
                    std::to_string(SampleCount) + " premiers sont gardés";
  }
  return signal;
}

StoredSignal ParseForeignCsv(std::string_view path, std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  // Blank lines before the first value are skipped. That first line picks the separator: ';'
  // before a tab, and a tab before ','.
  std::size_t first = 0;
  while (first < lines.size() && Trimmed(lines[first]).empty()) ++first;
  if (first == lines.size()) Fail(path, "le fichier ne contient aucune valeur");
  const std::string_view sample = lines[first];
  const char separator = sample.find(';') != std::string_view::npos    ? ';'
                         : sample.find('\t') != std::string_view::npos ? '\t'
                                                                       : ',';

  std::size_t columns = Fields(sample, separator).size();
  // One column is volts; two are time and volts.
  if (columns > 2) {
    FailAtLine(path, first + 1,
               "format inconnu : " + std::to_string(columns) +
                   " colonnes, un CSV de tensions en a une (volts) ou deux (temps, volts)");
  }
  // Empty when any field is not a number, so it both marks a heading line and fails a row against
  // the column count. A decimal comma, as in "1,5" after ';', is not a number here.
  const auto numbers = [&](std::string_view line) {
    std::vector<double> row;
    for (const std::string_view field : Fields(line, separator)) {
      const auto value = ParseNumber<double>(Trimmed(field));
      if (!value) return std::vector<double>{};
      row.push_back(*value);
    }
    return row;
  };
  // A first line that is not all numbers names the columns.
  if (numbers(sample).empty()) ++first;

  std::vector<double> values;
  double firstTime = 0;
  std::uint32_t frequency = UntimedRate;
  std::size_t rows = 0;
  for (std::size_t at = first; at < lines.size(); ++at) {
    if (Trimmed(lines[at]).empty()) continue;
    const std::vector<double> row = numbers(lines[at]);
    if (row.size() != columns) {
      FailAtLine(path, at + 1,
                 std::to_string(columns) +
                     (columns == 1 ? " nombre attendu" : " nombres attendus") +
                     ", avec un point décimal : " + Quoted(lines[at]));
    }
    // The rate comes from the first two rows' times alone, and later times are not read. A step of
    // 0.001 s gives 1000 Hz and 0.00004 s gives 25000 Hz; a step of zero or less gives 0 and
    // fails.
    if (columns == 2 && rows == 0) firstTime = row[0];
    if (columns == 2 && rows == 1) {
      const double step = row[0] - firstTime;
      const double rate = step > 0 ? std::round(1 / step) : 0;
      if (rate < 1 || rate > HighestRate) {
        FailAtLine(path, at + 1, "pas de temps incorrect (de 1 µs à 1 s, croissant)");
      }
      frequency = static_cast<std::uint32_t>(rate);
    }
    // Volts over 10 put ±10 V at ±1. Only the first SampleCount values are kept, but rows counts
    // them all for the notice.
    if (values.size() < SampleCount) values.push_back(row.back() / 10);
    ++rows;
  }
  // Reached by a heading with no values under it.
  if (rows == 0) Fail(path, "le fichier ne contient aucune valeur");
  return ForeignSignal(path, values, rows, frequency);
}

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Comment lines that are not "key: value" are skipped. ReadSound hands over only a comment whose
// first line is the format setting, so front() is that line.
StoredSignal ReadCarveloWav(std::string_view path, SNDFILE* file, const SF_INFO& info,
                            std::string_view comment) {
  std::vector<std::pair<std::string, std::string>> settings;
  for (const std::string_view line : Lines(comment)) {
    if (const auto setting = SettingLine(line)) settings.push_back(*setting);
  }
  CheckFormat(path, settings.front().second);
  Settings parsed = ParseSettings(path, settings);
  if (info.channels != 1 || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) {
    Fail(path, "un WAV de Carvelo est mono, en PCM 16 bits");
  }
  if (static_cast<std::uint32_t>(info.samplerate) != parsed.signal.frequency) {
    Fail(path,
         "fréquence du son " + std::to_string(info.samplerate) + " Hz, différente de rate_hz");
  }
  if (info.frames != static_cast<sf_count_t>(SampleCount)) {
    Fail(path,
         std::to_string(info.frames) + " échantillons au lieu de " + std::to_string(SampleCount));
  }
  std::vector<short> words(SampleCount);
  if (sf_read_short(file, words.data(), SampleCount) != static_cast<sf_count_t>(SampleCount)) {
    Fail(path, std::string("lecture interrompue : ") + sf_strerror(file));
  }
  // The inverse of WriteWav: at 12 bits, step is 16 and middle 2048, so -32768 gives code 0 and
  // 32752 gives code 4095. A word between steps, such as 17, has no code and fails.
  const int step = 1 << (16 - parsed.bits);
  const int middle = 1 << (parsed.bits - 1);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    if (words[k] % step != 0) {
      Fail(path, "échantillon " + std::to_string(k) + " : la valeur " + std::to_string(words[k]) +
                     " ne donne pas un code sur " + std::to_string(parsed.bits) + " bits");
    }
    parsed.signal.table[FirstSampleIndex + k] =
        static_cast<std::uint16_t>(words[k] / step + middle);
  }
  return std::move(parsed.signal);
}

// A comment whose first line has the format key and a value starting with the format name goes to
// ReadCarveloWav. There CheckFormat refuses any other version rather than import the file as a
// plain sound.
StoredSignal ReadSound(std::string_view path, SNDFILE* file, const SF_INFO& info) {
  const char* comment = sf_get_string(file, SF_STR_COMMENT);
  if (comment != nullptr && std::string_view(comment).starts_with(FormatKey)) {
    const auto setting = SettingLine(Lines(comment).front());
    if (setting && setting->first == FormatKey && setting->second.starts_with(FormatName)) {
      return ReadCarveloWav(path, file, info, comment);
    }
  }
  if (info.frames <= 0 || info.channels < 1) Fail(path, "le son ne contient aucun échantillon");
  if (info.samplerate < 1 || info.samplerate > HighestRate) {
    Fail(path, "fréquence du son incorrecte : " + std::to_string(info.samplerate) + " Hz");
  }
  const auto channels = static_cast<std::size_t>(info.channels);
  // At most SampleCount frames are read, and only the first channel of each interleaved frame is
  // kept; the full frame count goes on for the notice.
  const std::size_t wanted =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(info.frames), SampleCount);
  std::vector<double> frames(wanted * channels);
  const sf_count_t read = sf_readf_double(file, frames.data(), static_cast<sf_count_t>(wanted));
  if (read != static_cast<sf_count_t>(wanted)) {
    Fail(path, std::string("lecture interrompue : ") + sf_strerror(file));
  }
  std::vector<double> values(wanted);
  for (std::size_t k = 0; k < wanted; ++k) values[k] = frames[k * channels];
  return ForeignSignal(path, values, static_cast<std::uint64_t>(info.frames),
                       static_cast<std::uint32_t>(info.samplerate));
}

// Owns a descriptor and closes it on destruction; a negative one is never closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads to the end of the file in 64 KiB blocks, retrying a read that a signal interrupts.
std::string ReadWhole(std::string_view path, int fd) {
  std::string text;
  std::array<char, 1 << 16> block{};
  for (;;) {
    const ssize_t count = ::read(fd, block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Fail(path, "lecture impossible : " + SystemReason(errno));
    if (count == 0) return text;
    text.append(block.data(), static_cast<std::size_t>(count));
  }
}

// A file created beside its target, renamed over it once whole; removed if
// anything fails before.
class TemporaryFile {
 public:
  // Names the file target.partiel-<pid>-<n>. O_EXCL never opens an existing file, so a taken name
  // moves on to the next number, for up to 100 tries, while any other error stops at once. The
  // counter is shared by every TemporaryFile in the process.
  explicit TemporaryFile(const std::string& target) : target_(target) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = target + ".partiel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) Fail(target, "écriture impossible : " + SystemReason(errno));
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Without Commit, the partial file is removed and the target is left as it was.
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }

  int Descriptor() const { return fd_; }

  // Loops over partial writes and retries on EINTR.
  void Write(std::string_view text) {
    while (!text.empty()) {
      const ssize_t count = ::write(fd_, text.data(), text.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) Fail(target_, "écriture impossible : " + SystemReason(errno));
      text.remove_prefix(static_cast<std::size_t>(count));
    }
  }

  // The data is synced before the rename replaces the target in one step. fd_ is set to -1 before
  // the close, so the destructor does not close it again.
  void Commit() {
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) {
      Fail(target_, "écriture impossible : " + SystemReason(errno));
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
      Fail(target_, "écriture impossible : " + SystemReason(errno));
    }
    committed_ = true;
  }

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// The factor words must be ones the tables know, or there is no signal to write. Then every sample
// must fit the bits, and a failing sample is reported by its index from the first sample.
int CheckedBits(std::string_view path, const StoredSignal& signal) {
  const int bits = BitsOf(signal.table.at(ResolutionFactorIndex));
  if (bits == 0 || RangeVoltsOf(signal.table[RangeFactorIndex]).empty()) {
    Fail(path, "aucun signal enregistré à écrire");
  }
  const std::uint16_t highest = static_cast<std::uint16_t>((1u << bits) - 1);
  const auto samples = signal.table.begin() + FirstSampleIndex;
  const auto wide = std::find_if(samples, signal.table.end(),
                                 [highest](std::uint16_t code) { return code > highest; });
  if (wide != signal.table.end()) {
    Fail(path, "l'échantillon " + std::to_string(wide - samples) + " vaut " +
                   std::to_string(*wide) + ", plus que " + std::to_string(bits) +
                   " bits n'en contiennent");
  }
  return bits;
}

// Builds the whole text in memory, reserving about 40 characters a row, then writes it in one
// pass. Times are k / frequency: row 3 at 1000 Hz is 0.003.
void WriteCsv(const std::string& path, const StoredSignal& signal) {
  std::string text;
  text.reserve(SampleCount * 40);
  for (const std::string& line : SettingsLines(signal)) text += "# " + line + '\n';
  text += CsvColumns;
  text += '\n';
  const SignalScale scale =
      ScaleOf(signal.table[RangeFactorIndex], signal.table[ResolutionFactorIndex]);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    const std::uint16_t code = signal.table[FirstSampleIndex + k];
    text += NumberText(k);
    text += ',';
    text += FixedText(static_cast<double>(k) / signal.frequency);
    text += ',';
    text += NumberText(code);
    text += ',';
    text += FixedText(scale.Volts(code));
    text += '\n';
  }
  TemporaryFile file(path);
  file.Write(text);
  file.Commit();
}

void WriteWav(const std::string& path, const StoredSignal& signal, int bits) {
  std::string comment;
  for (const std::string& line : SettingsLines(signal)) comment += line + '\n';
  // Codes are centred and shifted into 16-bit words: at 12 bits, code 0 gives -32768 and 4095
  // gives 32752, which ReadCarveloWav turns back.
  const int middle = 1 << (bits - 1);
  const int step = 1 << (16 - bits);
  std::vector<short> words(SampleCount);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    words[k] = static_cast<short>((signal.table[FirstSampleIndex + k] - middle) * step);
  }

  TemporaryFile file(path);
  SF_INFO info{};
  info.samplerate = static_cast<int>(signal.frequency);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // With SF_FALSE, libsndfile leaves the descriptor to TemporaryFile. sf_close on the released
  // handle completes the WAV before Commit syncs and renames it.
  SoundFile sound(sf_open_fd(file.Descriptor(), SFM_WRITE, &info, SF_FALSE));
  if (!sound) Fail(path, std::string("écriture du WAV impossible : ") + sf_strerror(nullptr));
  if (sf_set_string(sound.get(), SF_STR_COMMENT, comment.c_str()) != 0 ||
      sf_write_short(sound.get(), words.data(), SampleCount) !=
          static_cast<sf_count_t>(SampleCount)) {
    Fail(path, std::string("écriture du WAV impossible : ") + sf_strerror(sound.get()));
  }
  if (sf_close(sound.release()) != 0) Fail(path, "écriture du WAV impossible");
  file.Commit();
}

}  // namespace

// Copies the global signal state into a StoredSignal; ReplaceSignal does the reverse.
StoredSignal CurrentSignal() {
  StoredSignal signal;
  signal.table.assign(SignalTable.begin(), SignalTable.end());
  signal.frequency = SignalFrequency;
  signal.origin = SignalOrigin;
  signal.acquiredAt = SignalAcquiredAt;
  signal.report = SignalReport;
  signal.notice = SignalNotice;
  return signal;
}

void ReplaceSignal(const StoredSignal& signal) {
  // Copies as many words as SignalTable holds from the front of signal.table, which must be at
  // least that long.
  std::copy_n(signal.table.begin(), SignalTable.size(), SignalTable.begin());
  SignalFrequency = signal.frequency;
  SignalOrigin = signal.origin;
  SignalAcquiredAt = signal.acquiredAt;
  SignalReport = signal.report;
  SignalNotice = signal.notice;
}

// Takes the text after the last dot, in any case, and only if no '/' follows it: "A.CSV" is Csv,
// and "run.v2/signal" has no format.
std::optional<SignalFormat> FormatForPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return {};
  std::string extension(path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "csv") return SignalFormat::Csv;
  if (extension == "wav") return SignalFormat::Wav;
  return {};
}

// Always UTC, in the 20-character shape that ParseSettings checks.
std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text.data(), length);
}

std::vector<std::string> SettingsLines(const StoredSignal& signal) {
  const std::uint16_t range = signal.table.at(RangeFactorIndex);
  const std::uint16_t resolution = signal.table.at(ResolutionFactorIndex);
  // The format line comes first, because ParseCarveloCsv and ReadSound look for it there.
  std::vector<std::string> lines{
      std::string(FormatKey) + ": " + std::string(FormatValue),
      "rate_hz: " + NumberText(signal.frequency),
      "range_v: " + std::string(RangeVoltsOf(range)),
      "bits: " + NumberText(BitsOf(resolution)),
      "range_factor: " + NumberText(range),
      "resolution_factor: " + NumberText(resolution),
      "samples: " + NumberText(SampleCount),
      "card: " + signal.origin,
      "acquired_at: " + signal.acquiredAt,
  };
  if (signal.report) {
    lines.push_back("duration_s: " +
                    FixedText(static_cast<double>(signal.report->measured.count()) / 1e9));
    lines.push_back("lost_periods: " + NumberText(signal.report->lostPeriods));
  }
  return lines;
}

void WriteSignalFile(const std::string& path, const StoredSignal& signal) {
  // The format and the codes are checked before any file is created.
  const std::optional<SignalFormat> format = FormatForPath(path);
  if (!format) Fail(path, "extension inconnue : choisissez .csv ou .wav");
  const int bits = CheckedBits(path, signal);
  if (*format == SignalFormat::Csv) {
    WriteCsv(path, signal);
  } else {
    WriteWav(path, signal, bits);
  }
}

StoredSignal ReadSignalFile(const std::string& path) {
  struct stat status {};
  // A directory is refused here, before open, which can open a directory for reading.
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    Fail(path, "lecture impossible : " + SystemReason(EISDIR));
  }
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) Fail(path, "lecture impossible : " + SystemReason(errno));
  if (::fstat(fd.Get(), &status) == 0 && status.st_size == 0) Fail(path, "le fichier est vide");

  SF_INFO info{};
  // libsndfile opens the path on its own and gets the first try; anything it does not take as a
  // sound is read as text from fd.
  if (SoundFile sound{sf_open(path.c_str(), SFM_READ, &info)}) {
    return ReadSound(path, sound.get(), info);
  }
  std::string text = ReadWhole(path, fd.Get());
  if (text.empty()) Fail(path, "le fichier est vide");
  // A NUL byte marks a file that is neither text nor a sound libsndfile knows.
  if (text.find('\0') != std::string::npos) {
    Fail(path, "format inconnu : ni un CSV ni un son que Carvelo sache lire");
  }
  std::string_view content = text;
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  // Only a text starting "# format:" is Carvelo's CSV; any other text is a foreign CSV of volts.
  if (content.starts_with("# " + std::string(FormatKey) + ":")) {
    return ParseCarveloCsv(path, content);
  }
  return ParseForeignCsv(path, content);
}

}  // namespace carvelo
