#include "files/carvelo_csv.h"

#include <cstdint>
#include <vector>

#include "files/atomic_write.h"
#include "files/file_error.h"
#include "files/settings.h"
#include "files/text.h"
#include "signal/signal_scale.h"

namespace carvelo {
namespace {

constexpr std::string_view CsvColumns = "index,time_s,code,volts";

}  // namespace

bool IsCarveloCsv(std::string_view text) {
  return text.starts_with("# " + std::string(FormatKey) + ":");
}

void WriteCarveloCsv(const std::string& path, const StoredSignal& signal) {
  std::string text;
  text.reserve(SampleCount * 40);
  for (const std::string& line : SettingsLines(signal)) text += "# " + line + '\n';
  text += CsvColumns;
  text += '\n';
  const SignalScale scale =
      ScaleOf(signal.table[RangeFactorIndex], signal.table[ResolutionFactorIndex]);
  // Times count from the trigger sample, negative before it.
  const double triggerIndex = signal.trigger ? static_cast<double>(signal.trigger->index) : 0.0;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    const std::uint16_t code = signal.table[FirstSampleIndex + k];
    text += NumberText(k);
    text += ',';
    text += FixedText((static_cast<double>(k) - triggerIndex) / signal.frequency);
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

StoredSignal ParseCarveloCsv(std::string_view path, std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  std::vector<std::pair<std::string, std::string>> settings;
  std::size_t at = 0;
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

  const std::uint32_t highest = (1u << parsed.bits) - 1;
  auto sample = parsed.signal.table.begin() + FirstSampleIndex;
  std::size_t index = 0;
  for (; at < lines.size(); ++at, ++index) {
    const std::size_t line = at + 1;
    if (index == SampleCount) {
      if (Trimmed(lines[at]).empty() && at + 1 == lines.size()) break;
      FailAtLine(path, line, "plus de " + std::to_string(SampleCount) + " échantillons");
    }
    const std::vector<std::string_view> fields = Fields(lines[at], ',');
    if (fields.size() != 4) FailAtLine(path, line, "4 colonnes attendues");
    const auto number = ParseNumber<std::uint64_t>(fields[0]);
    if (!number) FailAtLine(path, line, "index incorrect " + Quoted(fields[0]));
    if (*number != index) {
      FailAtLine(path, line, "index " + Quoted(fields[0]) + " au lieu de " + std::to_string(index));
    }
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

}  // namespace carvelo
