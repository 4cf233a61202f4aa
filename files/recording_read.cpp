/*
 * Opens a recording, WAV or CSV, as a stored signal of SampleCount samples. Each reader gathers
 * into a Found the start settings, the first samples as codes, the gaps placed among them and the
 * end's totals when the file has them. Excerpt then turns that into the signal table, its report
 * and a notice naming the file. The WAV reader takes its gaps from Carvelo's chunk or, for a file
 * cut short, from the file beside it. The CSV reader reads its rows in order and, once past the
 * excerpt, looks for the end's lines in the file's last bytes only.
 */
#include "files/recording_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "files/carvelo_chunk.h"
#include "files/carvelo_csv.h"
#include "files/csv_fields.h"
#include "files/file_error.h"
#include "files/foreign_signal.h"
#include "files/recording_settings.h"
#include "files/recording_wav.h"
#include "files/settings.h"
#include "files/text.h"
#include "signal/signal_scale.h"

namespace carvelo {
namespace {

// The end of a file read to find its last lines.
constexpr std::size_t TailBytes = 64 * 1024;
// Size of each read of the gaps file beside a cut-short WAV.
constexpr std::size_t BlockBytes = 64 * 1024;

// Reads with pread, so the descriptor's own position is left alone. An interrupted call is
// retried, and the string is shrunk to what was read when the file ends first, so a short result
// means the end was reached.
std::string ReadAt(const InputFile& file, std::uint64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t read = ::pread(file.Descriptor(), bytes.data() + got, count - got,
                                 static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) Fail(file.Path(), "lecture impossible : " + SystemReason(errno));
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  return bytes;
}

// Unsigned little-endian value of `width` bytes from `at`, built from the last byte down: bytes
// 0x34 0x12 with width 2 give 0x1234. The caller keeps `at + width` within `bytes`.
std::uint64_t Little(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// One "INDEX:PERIODS" gap, checked against the one before; nothing when the
// text is not one.
std::optional<PacingGap> GapItem(std::string_view item, std::size_t after) {
  // Rejects a missing colon, non-numbers, periods outside 1 to 2^50, and an index below `after` or
  // below 1: after 4, "5:3" gives index 5 and 3 periods, while "3:1" and "0:2" give nothing.
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos) return {};
  const auto index = ParseNumber<std::uint64_t>(item.substr(0, colon));
  const auto periods = ParseNumber<std::int64_t>(item.substr(colon + 1));
  if (!index || !periods || *periods < 1 || *periods > (std::int64_t{1} << 50) ||
      *index < std::max<std::size_t>(after, 1)) {
    return {};
  }
  return PacingGap{static_cast<std::size_t>(*index), *periods};
}

// The gaps before sample SampleCount, read as they come in a stream of
// items separated by blanks or line breaks: the file beside a WAV, or the
// "gaps:" line of its last chunk. Reading stops past them.
class GapReader {
 public:
  explicit GapReader(std::string_view path) : path_(path) {}
  // Takes more text; false once past SampleCount.
  bool Take(std::string_view text) {
    for (const char c : text) {
      // Blanks, line feeds and carriage returns end an item; anything else joins it, and an item
      // past 64 characters throws.
      if (c != ' ' && c != '\n' && c != '\r') {
        item_ += c;
        if (item_.size() > 64) Wrong();
        continue;
      }
      // A separator completes the item; a gap at or past SampleCount stops the whole read here,
      // leaving the rest of the text unread.
      if (!End()) return false;
    }
    return true;
  }
  // Completes the item held, which is also needed after the last text, since it may end without a
  // separator. Each gap must come after the one before, or it throws; an empty item changes
  // nothing and returns true.
  bool End() {
    if (item_.empty()) return true;
    const std::optional<PacingGap> gap = GapItem(item_, gaps.empty() ? 1 : gaps.back().index + 1);
    if (!gap) Wrong();
    item_.clear();
    // The gap past the excerpt is dropped, not stored, and false tells the caller to stop.
    if (gap->index >= SampleCount) return false;
    gaps.push_back(*gap);
    return true;
  }
  std::vector<PacingGap> gaps;

 private:
  [[noreturn]] void Wrong() {
    Fail(path_, "trou illisible " + Quoted(item_.substr(0, 64)) +
                    " (INDICE:PÉRIODES attendu, indices croissants)");
  }
  std::string path_;
  std::string item_;
};

// What a recording's reader found.
struct Found {
  Settings settings;
  // Sample codes, from 0 to the scale's top code, at most SampleCount of them.
  std::vector<std::uint16_t> codes;
  // Gaps whose index falls within the codes kept.
  std::vector<PacingGap> gaps;
  // Samples the file holds, readable ones for a file cut short.
  std::uint64_t samples = 0;
  // Absent for a file cut short, whose end lines are missing or unreadable.
  std::optional<RecordingTotals> totals;
  // The reader's own notes, appended after Excerpt's remarks.
  std::vector<std::string> remarks;
};

// Seconds rounded to tenths with a decimal comma: 12.34 gives 123 tenths and "12,3 s".
std::string SecondsText(double seconds) {
  const long tenths = std::lround(seconds * 10);
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " s";
}

// Builds the stored signal from what a reader found; a recording with no sample at all throws.
StoredSignal Excerpt(std::string_view path, Found found) {
  StoredSignal signal = std::move(found.settings.signal);
  const std::size_t kept = found.codes.size();
  if (kept == 0) Fail(path, "l'enregistrement ne contient aucun échantillon");
  // Fills every slot from FirstSampleIndex by cycling through the codes kept: with 3 codes, slots
  // 0, 3, 6 and so on take the first.
  for (std::size_t k = 0; k < SampleCount; ++k) {
    signal.table[FirstSampleIndex + k] = found.codes[k % kept];
  }
  // The repetition fills the table for an emission; the figures take the
  // recording's own samples only.
  signal.ownSamples = std::min(kept, SampleCount);
  OperationReport report;
  report.nominal = NominalDuration(signal.frequency, SampleCount);
  // The report covers the excerpt only: lost periods are summed over the gaps kept, and the
  // measured time is the nominal one for SampleCount samples plus those periods.
  for (const PacingGap& gap : found.gaps) report.lostPeriods += gap.periods;
  report.gaps = std::move(found.gaps);
  report.measured = NominalDuration(signal.frequency,
                                    SampleCount + static_cast<std::uint64_t>(report.lostPeriods));
  if (found.totals) report.clockPpm = found.totals->clockPpm;
  signal.report = std::move(report);

  std::vector<std::string> remarks;
  // This length is the whole recording's, not the excerpt's: all its samples plus the periods its
  // end says were lost, over the frequency.
  const double seconds =
      static_cast<double>(
          found.samples +
          (found.totals ? static_cast<std::uint64_t>(found.totals->lostPeriods) : 0)) /
      signal.frequency;
  if (!found.totals) {
    remarks.push_back(
        "enregistrement coupé avant sa fin (arrêt brutal, disque plein ou copie "
        "incomplète) : " +
        SamplesText(found.samples) + " lisibles");
  } else {
    remarks.push_back("enregistrement de " + SamplesText(found.samples) + " (" +
                      SecondsText(seconds) + ")");
  }
  // Says whether the excerpt was cut from a longer recording or filled by repetition from a
  // shorter one; an exact match adds nothing.
  if (found.samples > SampleCount) {
    remarks.push_back("seuls les " + std::to_string(SampleCount) + " premiers sont lus et gardés");
  } else if (found.samples < SampleCount) {
    remarks.push_back(std::string(found.samples == 1 ? "répété" : "répétés") +
                      " pour remplir les " + std::to_string(SampleCount) + " du signal");
  }
  remarks.insert(remarks.end(), found.remarks.begin(), found.remarks.end());
  // The notice is the quoted, printable file name followed by the remarks joined with " ; ".
  signal.notice = Quoted(PrintableText(FileName(path))) + " : ";
  for (std::size_t i = 0; i < remarks.size(); ++i) {
    if (i > 0) signal.notice += " ; ";
    signal.notice += remarks[i];
  }
  return signal;
}

}  // namespace

// A start chunk alone is enough, so a file cut short before its closing chunk is still known as a
// recording.
bool IsRecordingWav(const WavLayout& layout, std::string_view bytes) {
  if (FindChunk(layout, CarveloStartChunkId, bytes.size()) != nullptr) return true;
  const std::optional<std::string_view> all = CarveloChunkIn(layout, bytes);
  return all && IsRecordingText(*all);
}

StoredSignal ReadRecordingWav(const InputFile& file, std::string_view bytes,
                              const WavLayout& layout) {
  const std::string& path = file.Path();
  // Two texts: the start chunk written before the samples, and Carvelo's chunk after them, which
  // is absent when the recording was cut short.
  const std::optional<std::string_view> startText =
      CarveloChunkIn(layout, bytes, CarveloStartChunkId);
  const std::optional<std::string_view> allText = CarveloChunkIn(layout, bytes);
  CarveloChunkLines all;
  if (allText) all = ReadCarveloChunkText(*allText);
  // The settings without the gaps line, which may be long and is read apart by GapReader.
  CarveloChunkLines lines = all;
  lines.gaps.reset();
  Found found;
  // The settings known at its start, before its samples; in a file that no
  // longer has them, among all its settings.
  const std::vector<Setting> start =
      SettingsOf(startText ? ReadCarveloChunkText(*startText) : lines);
  // The format setting must come first, where RecordingStartLines puts it.
  if (start.empty() || start.front().key != FormatKey) {
    Fail(path, "réglages de l'enregistrement illisibles au début du fichier");
  }
  found.settings = ParseRecordingStart(path, SettingsPlace::WavChunk, start);
  // The samples must still be PCM 16-bit mono at the recorded frequency; a file converted since
  // then is refused.
  if (layout.formatTag != 1 || layout.channels != 1 || layout.bitsPerSample != 16 ||
      layout.sampleRate != found.settings.signal.frequency) {
    Fail(path, "ses échantillons ne sont plus ceux de ses réglages (PCM 16 bits mono à " +
                   std::to_string(found.settings.signal.frequency) + " Hz)");
  }
  // Every frame the data holds, so a file cut short counts what it has.
  found.samples = layout.Frames();

  // After the samples, Carvelo's chunk: every setting, the end's and the
  // gaps, only as many of them read as the excerpt holds.
  GapReader gaps(path);
  if (allText) {
    if (all.gaps) {
      // End takes the last item, which has no separator after it; if Take stopped early, End holds
      // nothing and changes nothing.
      gaps.Take(all.gaps->value);
      gaps.End();
    }
    // Nothing here means the end line is absent or half written, and the file reads as cut short.
    found.totals = ParseRecordingEnd(path, SettingsPlace::WavChunk, SettingsOf(lines));
  } else {
    // Cut short: the gaps wait in the file beside it.
    const std::string besidePath = path + std::string(RecordingGapsSuffix);
    // O_NOFOLLOW refuses a symbolic link in place of the gaps file, and O_NONBLOCK keeps the open
    // of a FIFO from waiting. Failures other than a missing file pass with no remark.
    const int beside = ::open(besidePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (beside >= 0) {
      std::string block(BlockBytes, '\0');
      for (;;) {
        const ssize_t read = ::read(beside, block.data(), block.size());
        // Stops at the file's end, at a read error, or once GapReader is past the excerpt.
        if (read <= 0 || !gaps.Take({block.data(), static_cast<std::size_t>(read)})) break;
      }
      ::close(beside);
      // Takes the last item, which need not be followed by a separator.
      gaps.End();
    } else if (errno == ENOENT) {
      found.remarks.push_back("ses trous ne sont pas connus : " + Quoted(FileName(besidePath)) +
                              " n'est pas à côté de lui");
    }
  }

  const std::size_t kept =
      static_cast<std::size_t>(std::min<std::uint64_t>(found.samples, SampleCount));
  // substr keeps to the bytes present, so a data chunk shorter than its header says gives fewer
  // codes.
  const std::string_view words = bytes.substr(layout.dataBody, kept * 2);
  const int bits = found.settings.bits;
  // A code of `bits` bits sits in the top bits of a signed 16-bit word. With 12 bits, step is 16
  // and middle 2048, so word -32768 gives code 0, 16 gives 2049 and 32752 gives 4095. A word that
  // is not a multiple of step throws.
  const int step = 1 << (16 - bits);
  const int middle = 1 << (bits - 1);
  found.codes.resize(words.size() / 2);
  for (std::size_t k = 0; k < found.codes.size(); ++k) {
    const auto word = static_cast<std::int16_t>(Little(words, 2 * k, 2));
    if (word % step != 0) {
      Fail(path, "l'échantillon " + std::to_string(k) + " vaut " + std::to_string(word) +
                     ", qui n'est pas un code de " + std::to_string(bits) + " bits");
    }
    found.codes[k] = static_cast<std::uint16_t>(word / step + middle);
  }
  // Gaps beyond the codes actually read are dropped, since the table holds no sample for them.
  for (const PacingGap& gap : gaps.gaps) {
    if (gap.index < found.codes.size()) found.gaps.push_back(gap);
  }
  return Excerpt(path, std::move(found));
}

bool IsRecordingCsv(std::string_view firstLine) {
  const std::string cell = SingleCell(firstLine);
  const std::optional<Setting> format = SettingLine(std::string_view(cell).substr(1), 1);
  return format && format->key == FormatKey && format->value == RecordingFormatValue;
}

StoredSignal ReadRecordingCsv(InputFile& file, TextLines& lines, std::optional<char> named) {
  const std::string& path = file.Path();
  std::vector<Setting> start;
  std::optional<std::string_view> line = lines.Next();
  // Each "#" line, in a cell of its own once a spreadsheet saved it.
  std::string cell;
  // The leading "#" lines are the start settings, unquoted by SingleCell; the first other line
  // ends them and must be the column names.
  for (; line && (cell = SingleCell(*line)).starts_with('#'); line = lines.Next()) {
    auto setting = SettingLine(std::string_view(cell).substr(1), lines.LineNumber());
    if (!setting) {
      FailAtLine(path, lines.LineNumber(), "réglage illisible, « # clé: valeur » attendu");
    }
    start.push_back(std::move(*setting));
  }
  Found found;
  found.settings = ParseRecordingStart(path, SettingsPlace::CsvLines, start);
  const std::optional<char> separator = line ? ColumnsSeparator(*line, named) : std::nullopt;
  if (!separator) {
    // At the end of the file, the column line would be the next one, hence the + 1.
    FailAtLine(path, lines.LineNumber() + (line ? 0 : 1),
               "ligne des colonnes « index,time_s,code,volts » attendue");
  }
  // The largest code the scale of the recorded range and resolution allows; a row above it is
  // refused.
  const std::uint32_t highest = ScaleOf(found.settings.signal.table[RangeFactorIndex],
                                        found.settings.signal.table[ResolutionFactorIndex])
                                    .TopCode();
  // A "#" line as written, or as a spreadsheet quoted it.
  const auto settingText = [&cell](std::string_view text) -> std::string_view {
    // Unquotes into `cell`, so the view returned holds only until the next call.
    if (!text.starts_with('"')) return text;
    cell = SingleCell(text);
    return cell;
  };
  std::vector<Setting> end;
  bool more = false;
  bool cut = false;
  while ((line = lines.Next())) {
    const std::size_t number = lines.LineNumber();
    const std::string_view text = settingText(*line);
    // A gap line must carry the index of the sample row that follows it, which is the number of
    // codes read so far.
    if (text.starts_with("# gap:")) {
      const std::optional<PacingGap> gap = GapItem(Trimmed(text.substr(6)), found.codes.size());
      if (!gap || gap->index != found.codes.size()) {
        // A misplaced gap on the file's last line is taken as a cut, not an error. This Next
        // consumes a line, and a further one makes it an error.
        if (!lines.Next()) break;
        FailAtLine(path, number,
                   "trou mal placé : « # gap: " + std::to_string(found.codes.size()) +
                       ":PÉRIODES » attendu avant la ligne de l'échantillon " +
                       std::to_string(found.codes.size()));
      }
      found.gaps.push_back(*gap);
      continue;
    }
    if (text.starts_with('#')) {
      // Later "#" lines are candidate end settings; an unreadable one is skipped, not refused.
      if (auto setting = SettingLine(text.substr(1), number)) end.push_back(std::move(*setting));
      continue;
    }
    // A spreadsheet's empty rows are nothing.
    if (text.find_first_not_of(" \t\r,;") == std::string_view::npos) continue;
    // One sample row past the excerpt is enough: the rest of the file is not read line by line.
    if (found.codes.size() == SampleCount) {
      more = true;
      break;
    }
    // index,time_s,code,volts: the index and the code are what is kept.
    const CsvFields row = SplitFields(*line, *separator);
    const auto index = ParseNumber<std::uint64_t>(row.field[0]);
    const auto code = ParseNumber<std::uint32_t>(row.field[2]);
    // Each row's index must equal its place, from 0 on, and its code must be within the scale.
    if (row.count != 4 || !index || !code || *index != found.codes.size() || *code > highest) {
      // Only the last line may be cut short, by a file cut there.
      if (!lines.Next()) {
        cut = true;
        break;
      }
      FailAtLine(path, number,
                 "ligne de l'échantillon " + std::to_string(found.codes.size()) +
                     " attendue, « index,time_s,code,volts » avec un code de 0 à " +
                     std::to_string(highest));
    }
    found.codes.push_back(static_cast<std::uint16_t>(*code));
  }
  found.samples = found.codes.size();
  if (more) {
    // The end's lines, or the last row of a file cut short, are in its last
    // bytes.
    const std::uint64_t from = file.Size() > TailBytes ? file.Size() - TailBytes : 0;
    const std::string tail = ReadAt(file, from, TailBytes);
    std::vector<std::string_view> last = Lines(tail);
    // A tail starting mid-file begins inside a line, and one without a final line feed ends in a
    // partial line; both lines are dropped.
    if (from > 0 && !last.empty()) last.erase(last.begin());
    if (!tail.empty() && tail.back() != '\n' && !last.empty()) last.pop_back();
    // The end lines gathered while reading the excerpt are discarded and rebuilt from the tail.
    end.clear();
    // Walking back from the end, settings are put in front to keep file order, and gaps and empty
    // rows are passed over. The first sample row stops the walk: its index + 1 is the count of
    // samples written, so index 999999 gives 1000000.
    for (auto at = last.rbegin(); at != last.rend(); ++at) {
      const std::string_view text = settingText(*at);
      if (text.starts_with("# gap:")) continue;
      if (text.starts_with('#')) {
        if (auto setting = SettingLine(text.substr(1), 0)) end.insert(end.begin(), *setting);
        continue;
      }
      if (text.find_first_not_of(" \t\r,;") == std::string_view::npos) continue;
      if (const auto index = ParseNumber<std::uint64_t>(SplitFields(text, *separator).field[0])) {
        found.samples = *index + 1;
      }
      break;
    }
  }
  static_cast<void>(cut);
  found.totals = ParseRecordingEnd(path, SettingsPlace::CsvLines, end);
  // A complete recording's own count takes the place of that estimate.
  if (found.totals && more) found.samples = found.totals->samples;
  // In the CSV a gap comes before its row, so a gap before the row past the excerpt, or before a
  // cut row, has no sample and is dropped.
  std::erase_if(found.gaps, [&](const PacingGap& gap) { return gap.index >= found.codes.size(); });
  return Excerpt(path, std::move(found));
}

}  // namespace carvelo
