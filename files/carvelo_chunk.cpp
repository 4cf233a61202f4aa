/*
 * Builds and reads the text of Carvelo's own WAV chunks. Writing moves the gaps line last and
 * wraps the text in a RIFF chunk. Reading walks the text a line at a time, numbering lines from 1,
 * until the gaps line, whose value is kept as one view running to the end of the text. SettingsOf
 * copies those views into owned settings, CarveloChunkIn finds a chunk by id and cuts it at its
 * first NUL, and IsRecordingText looks only at the first line.
 */
#include "files/carvelo_chunk.h"

#include <algorithm>
#include <utility>

#include "files/text.h"

namespace carvelo {
namespace {

constexpr std::string_view GapsKey = "gaps";

// Only the key before the first colon counts, trimmed: "gaps: 3:1" and " gaps :" match, and a line
// with no colon never does.
bool IsGapsLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  return colon != std::string_view::npos && Trimmed(line.substr(0, colon)) == GapsKey;
}

}  // namespace

std::string CarveloChunkText(std::vector<std::string> lines) {
  // Stable, so every other line keeps its order; only gaps lines move to the end.
  std::stable_partition(lines.begin(), lines.end(),
                        [](const std::string& line) { return !IsGapsLine(line); });
  return SettingsText(lines);
}

std::string CarveloChunk(std::string_view text) {
  return RiffChunk(CarveloChunkId, text);
}

CarveloChunkLines ReadCarveloChunkText(std::string_view text) {
  CarveloChunkLines chunk;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    // Only this line is tested, but the value below takes everything after its colon to the end of
    // the text, so nothing after a gaps line is read as settings.
    if (IsGapsLine(text.substr(0, std::min(text.find('\n'), text.size())))) {
      // The last line: what follows "gaps:", up to the end.
      std::string_view value = text.substr(text.find(':') + 1);
      // Strips the trailing newline, carriage return, spaces and NUL padding: "gaps: 5:2
      // 9:1\n\0\0" gives "5:2 9:1".
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r' ||
                                value.back() == ' ' || value.back() == '\0')) {
        value.remove_suffix(1);
      }
      while (value.starts_with(' ')) value.remove_prefix(1);
      chunk.gaps = SettingText{GapsKey, value, number};
      break;
    }
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::vector<SettingText> line = SettingTexts(text.substr(0, end));
    // A line that yields no setting still takes a number, so numbers stay those of the text's
    // lines.
    if (!line.empty()) chunk.lines.push_back({line.front().key, line.front().value, number});
    // The min keeps a last line without '\n' from stepping past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return chunk;
}

std::vector<Setting> SettingsOf(const CarveloChunkLines& chunk) {
  std::vector<Setting> settings;
  for (const SettingText& line : chunk.lines) {
    settings.push_back({std::string(line.key), std::string(line.value), line.line});
  }
  if (chunk.gaps) {
    settings.push_back(
        {std::string(chunk.gaps->key), std::string(chunk.gaps->value), chunk.gaps->line});
  }
  return settings;
}

std::optional<std::string_view> CarveloChunkIn(const WavLayout& layout, std::string_view bytes,
                                               std::string_view id) {
  const WavChunk* chunk = FindChunk(layout, id, bytes.size());
  if (chunk == nullptr) return {};
  const std::string_view text = bytes.substr(chunk->body, chunk->size);
  // Anything after a first NUL, such as a start chunk's padding, is left out.
  return text.substr(0, text.find('\0'));
}

bool IsRecordingText(std::string_view text) {
  const std::vector<SettingText> first =
      SettingTexts(text.substr(0, std::min(text.find('\n'), text.size())));
  return !first.empty() && first.front().key == FormatKey &&
         first.front().value == RecordingFormatValue;
}

}  // namespace carvelo
