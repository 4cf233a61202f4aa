#include "files/long_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "files/carvelo_csv.h"
#include "files/csv_fields.h"
#include "files/csv_rows.h"
#include "files/file_error.h"
#include "files/foreign_signal.h"
#include "files/long_settings.h"
#include "files/mapped_file.h"
#include "files/recording_read.h"
#include "files/recording_settings.h"
#include "files/settings.h"
#include "files/text.h"

namespace carvelo {
namespace {

constexpr std::string_view CsvColumns = "index,time_s,code,volts";
constexpr std::string_view GapLine = "# gap:";
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
// Where every this many rows start is kept: as many as a finest block.
constexpr std::uint64_t RowsPerMark = MinMaxPyramid::FinestBlock;
// Progress is told every 16 MB of text.
constexpr std::uint64_t BytesPerReport = 16 << 20;
// Read at once when rows are asked for after the pass.
constexpr std::size_t BytesPerRead = 64 * 1024;

// Where a row starts, and its line.
struct RowMark {
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
};

// Whether the `size` bytes at `at` are those at `text`, 1 to 16 of them, 16
// bytes being readable at both: two loads and two masks, not a call.
[[gnu::always_inline]] inline bool SameBytes(const char* at, const char* text, std::size_t size) {
  std::uint64_t a[2];
  std::uint64_t b[2];
  std::memcpy(a, at, sizeof a);
  std::memcpy(b, text, sizeof b);
  const auto mask = [](std::size_t bytes) {
    return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
  };
  return ((a[0] ^ b[0]) & mask(size)) == 0 && (size <= 8 || ((a[1] ^ b[1]) & mask(size - 8)) == 0);
}

// A row's index and the separator after it, as text, counted up in place;
// 16 bytes readable from its start.
class IndexText {
 public:
  explicit IndexText(char separator, std::uint64_t value = 0) {
    text_[Comma] = separator;
    do {
      text_[--start_] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
  }
  // With the separator.
  std::string_view View() const { return {text_ + start_, Comma + 1 - start_}; }
  void Next() {
    for (std::size_t i = Comma; i-- > start_;) {
      if (text_[i] != '9') {
        ++text_[i];
        return;
      }
      text_[i] = '0';
    }
    text_[--start_] = '1';
  }

 private:
  static constexpr std::size_t Comma = 20;
  char text_[Comma + 17] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                            '0', '0', '0', '0', '0', '0', '0', '0', '0', ','};
  std::size_t start_ = Comma;
};

// Each row's code, checked as the snapshot's reader checks it: an index that
// follows the one before, a code within the bits, and volts that are the
// code's (as written) or, edited, give their own code at the file's scale.
// The rows are separated by `separator`, their volts written with the
// decimal mark Carvelo writes with it (a comma after a ';' or a tab).
class RowReader {
 public:
  RowReader(std::string_view path, const SignalScale& scale, char separator)
      : path_(path),
        scale_(scale),
        separator_(separator),
        volts_(std::size_t{scale.TopCode()} + 1) {
    const VoltsTexts texts(scale,
                           separator == PlainCsv.separator ? PlainCsv.decimal : FrenchCsv.decimal);
    for (std::size_t code = 0; code < volts_.size(); ++code) {
      volts_[code] = texts.Of(static_cast<std::uint16_t>(code));
      volts_[code] += '\n';
      volts_[code].reserve(16);
    }
  }

  char Separator() const { return separator_; }

  // A row as Carvelo writes it, "INDEX,TIME,CODE,VOLTS\n", the index as
  // expected and the volts the code's: where the next row starts, with its
  // code. Null for anything else, which Row then reads.
  const char* AsWritten(const char* at, const char* end, std::string_view index,
                        std::uint16_t& code) const {
    // The longest row as written is far shorter: every load below stays
    // within the text.
    if (end - at < 64 || index.size() > 16 || !SameBytes(at, index.data(), index.size())) {
      return nullptr;
    }
    // A copy: the text read could alias the member.
    const char separator = separator_;
    at += index.size();
    while (*at != separator && *at != '\n' && at < end - 16) ++at;
    if (*at != separator) return nullptr;
    ++at;
    unsigned value = 0;
    const char* digits = at;
    while (*at >= '0' && *at <= '9' && at - digits < 5) value = value * 10 + (*at++ - '0');
    if (at == digits || *at != separator || value > scale_.TopCode()) return nullptr;
    ++at;
    const std::string& volts = volts_[value];
    if (end - at < 32 || !(volts.size() <= 16 ? SameBytes(at, volts.data(), volts.size())
                                              : std::memcmp(at, volts.data(), volts.size()) == 0)) {
      return nullptr;
    }
    code = static_cast<std::uint16_t>(value);
    return at + volts.size();
  }

  // Any row, without its line end. Throws SignalFileError for a row in
  // error, CsvRowsDiffer for one that is not the expected index.
  // Its fields may be quoted or padded, its volts written with either
  // decimal mark, as the snapshot's reader takes them.
  std::uint16_t Row(std::string_view line, std::uint64_t expected, std::uint64_t number,
                    bool& edited) const {
    const CsvFields row = SplitFields(line, separator_);
    if (row.count != 4) Wrong(number, "4 colonnes attendues");
    const auto& field = row.field;
    const auto index = ParseNumber<std::uint64_t>(field[0]);
    if (!index) Wrong(number, "index incorrect " + Quoted(field[0]));
    if (*index != expected) throw CsvRowsDiffer(0);
    const auto code = ParseNumber<std::uint32_t>(field[2]);
    if (!code) Wrong(number, "code incorrect " + Quoted(field[2]));
    if (*code > scale_.TopCode()) {
      Wrong(number, "le code " + std::string(field[2]) + " ne tient pas sur " +
                        std::to_string(scale_.bits) + " bits (0 à " +
                        std::to_string(scale_.TopCode()) + ")");
    }
    edited = false;
    const std::string_view written(volts_[*code].data(), volts_[*code].size() - 1);
    if (field[3] == written) return static_cast<std::uint16_t>(*code);
    const auto value =
        ParseReal(field[3], field[3].find(',') == std::string_view::npos ? '.' : ',');
    if (!value || std::isnan(*value)) Wrong(number, "tension incorrecte " + Quoted(field[3]));
    const double step = scale_.StepVolts();
    if (std::abs(*value - scale_.Volts(static_cast<std::uint16_t>(*code))) <= step / 2) {
      return static_cast<std::uint16_t>(*code);
    }
    // The volts were edited: the code they read as, clipped as the converter
    // clips.
    edited = true;
    const double nearest = std::round(*value / step) + static_cast<double>(1u << (scale_.bits - 1));
    return static_cast<std::uint16_t>(
        std::clamp(nearest, 0.0, static_cast<double>(scale_.TopCode())));
  }

 private:
  [[noreturn]] void Wrong(std::uint64_t number, const std::string& why) const {
    FailAtLine(path_, static_cast<std::size_t>(number), why);
  }

  std::string path_;
  SignalScale scale_;
  char separator_;
  // Each code's volts as written, then the line end; 16 bytes readable.
  std::vector<std::string> volts_;
};

// One line from `at`: its text without its end, and where the next starts.
struct Line {
  std::string_view text;
  const char* next;
  bool ended;
};

Line LineFrom(const char* at, const char* end) {
  const auto* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
  std::string_view text(at, (newline != nullptr ? newline : end) - at);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return {text, newline != nullptr ? newline + 1 : end, newline != nullptr};
}

// What a recording's CSV says apart from its rows: its gaps are among them,
// a "# gap: INDEX:PERIODS" line before the sample after each, and its end's
// lines after the last; a file cut short has none of those.
struct RecordingParts {
  LongSettings settings;
  std::optional<RecordingTotals> totals;
  // Gaps after the last row: lost at the end.
  std::vector<PacingGap> trailing;
};
// Nothing but blanks and separators: a blank line, or a spreadsheet's
// empty row.
bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r,;") == std::string_view::npos;
}

class LongCsv : public LongSignal {
 public:
  LongCsv(std::unique_ptr<InputFile> file, LongSettings settings, LongTimes times, RowMark rows,
          std::uint64_t rowsEnd, char separator, std::optional<RecordingParts> recording = {})
      : file_(std::move(file)),
        rowsEnd_(rowsEnd),
        marks_{rows},
        reader_(file_->Path(),
                ScaleOf(settings.details.rangeFactor, settings.details.resolutionFactor),
                separator),
        announced_(settings.samples),
        recording_(std::move(recording)) {
    count_ = settings.samples;
    details_ = std::move(settings.details);
    times_ = std::move(times);
    if (recording_) {
      // Its gaps are known only once its rows are read through.
      countKnown_ = false;
      if (!recording_->totals) announced_ = std::numeric_limits<std::uint64_t>::max();
    }
  }

  void Read(std::uint64_t first, std::span<std::uint16_t> codes) const override {
    const std::uint64_t mark = std::min<std::uint64_t>(first / RowsPerMark, marks_.size() - 1);
    std::uint64_t offset = marks_[mark].offset;
    std::uint64_t line = marks_[mark].line;
    std::uint64_t row = mark * RowsPerMark;
    std::size_t got = 0;
    std::vector<char> buffer;
    std::size_t kept = 0;
    bool edited = false;
    IndexText index(reader_.Separator(), first);
    while (got < codes.size()) {
      if (offset + kept >= rowsEnd_)
        Fail(file_->Path(), "le fichier a raccourci depuis son ouverture");
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(BytesPerRead + kept, rowsEnd_ - offset));
      buffer.resize(wanted);
      ReadAt(*file_, offset + kept, std::span(buffer).subspan(kept));
      const char* at = buffer.data();
      const char* end = buffer.data() + buffer.size();
      const bool last = offset + buffer.size() == rowsEnd_;
      while (got < codes.size() && at < end) {
        if (row >= first) {
          if (const char* after = reader_.AsWritten(at, end, index.View(), codes[got])) {
            ++got;
            ++row;
            ++line;
            index.Next();
            at = after;
            continue;
          }
        }
        const Line next = LineFrom(at, end);
        if (!next.ended && !last) break;
        if (!Blank(next.text) && !next.text.starts_with('#')) {
          if (row >= first) {
            try {
              codes[got++] = reader_.Row(next.text, row, line, edited);
              index.Next();
            } catch (const CsvRowsDiffer&) {
              FailAtLine(file_->Path(), static_cast<std::size_t>(line),
                         "les lignes ne sont plus les " + std::to_string(announced_) +
                             " échantillons que dit l'en-tête");
            }
          }
          ++row;
        }
        ++line;
        at = next.next;
      }
      // The part of a row the buffer cut goes first in the next one.
      kept = static_cast<std::size_t>(end - at);
      std::memmove(buffer.data(), at, kept);
      offset += static_cast<std::uint64_t>(at - buffer.data());
    }
  }

 private:
  void Pass(const PassProgress& progress) override {
    const MappedFile map(*file_);
    map.ReadInOrder();
    const char* const begin = map.Bytes().data();
    const char* const end = begin + rowsEnd_;
    const char* at = begin + marks_.front().offset;
    std::uint64_t line = marks_.front().line;
    std::vector<RowMark> marks;
    std::vector<MinMax> finest;
    // The shortest row, "0,0,0,0", takes 8 bytes.
    const std::uint64_t most = std::min<std::uint64_t>(count_, rowsEnd_ / 8) / RowsPerMark + 1;
    finest.reserve(most);
    marks.reserve(most);
    IndexText index(reader_.Separator());
    std::uint64_t rows = 0;
    std::uint64_t edited = 0;
    std::uint64_t firstEdited = 0;
    std::uint64_t clipped = 0;
    const SignalScale scale = Scale();
    MinMax block;
    const char* reported = at;
    while (at < end) {
      if (at - reported >= static_cast<std::ptrdiff_t>(BytesPerReport)) {
        Report(progress, static_cast<std::uint64_t>(at - begin), rowsEnd_);
        reported = at;
      }
      const char* const start = at;
      std::uint16_t code = 0;
      // Rows are read one after the other, each found from the one before:
      // the text ahead is asked for early.
      __builtin_prefetch(start + 2048);
      at = reader_.AsWritten(start, end, index.View(), code);
      if (at == nullptr) {
        const Line next = LineFrom(start, end);
        at = next.next;
        if (Blank(next.text)) {
          ++line;
          continue;
        }
        if (recording_ && next.text.starts_with('#')) {
          if (next.text.starts_with(GapLine)) TakeGap(next.text, rows, line);
          ++line;
          continue;
        }
        if (rows == announced_) {
          if (recording_) {
            FailAtLine(file_->Path(), line,
                       "plus de lignes que les " + std::to_string(announced_) +
                           " échantillons que dit la fin");
          }
          throw CsvRowsDiffer(RowsAfter(at, end, rows + 1));
        }
        // A last row without its line end, short of the rows announced: the
        // end of the file cut it.
        if (!next.ended && rows + 1 < announced_) break;
        bool changed = false;
        try {
          code = reader_.Row(next.text, rows, line, changed);
        } catch (const CsvRowsDiffer&) {
          throw CsvRowsDiffer(RowsAfter(at, end, rows + 1));
        }
        if (changed && edited++ == 0) firstEdited = line;
      }
      if (rows % RowsPerMark == 0) {
        marks.push_back({static_cast<std::uint64_t>(start - begin), line});
        if (rows > 0) finest.push_back(block);
        block = {code, code};
      }
      block = Joined(block, {code, code});
      clipped += scale.Clipped(code) ? 1 : 0;
      ++rows;
      ++line;
      index.Next();
    }
    if (rows == 0)
      Fail(file_->Path(), "le fichier ne contient aucun échantillon après ses réglages");
    if (rows > announced_) throw CsvRowsDiffer(rows);
    finest.push_back(block);
    Report(progress, rowsEnd_, rowsEnd_);

    std::vector<std::string> remarks;
    if (recording_) {
      for (const PacingGap& gap : recording_->trailing) {
        if (gap.index != rows) {
          Fail(file_->Path(), "trou mal placé après la dernière ligne : « # gap: " +
                                  std::to_string(rows) + ":PÉRIODES » attendu");
        }
        times_.Append(gap.index, gap.periods);
      }
      if (!recording_->totals) {
        remarks.push_back(
            "enregistrement coupé avant sa fin (arrêt brutal, disque plein ou copie "
            "incomplète) : " +
            SamplesText(rows) + " lisibles");
      } else if (times_.LostPeriods() > recording_->totals->lostPeriods) {
        Fail(file_->Path(), "ses trous comptent plus de périodes que lost_periods");
      }
      SetRecordingCount(recording_->settings, recording_->totals, rows, times_.LostPeriods());
      details_.report = recording_->settings.details.report;
    }
    if (rows < announced_ && !(recording_ && !recording_->totals)) {
      remarks.push_back("le fichier est tronqué : " + std::to_string(rows) +
                        " échantillons lisibles sur les " + std::to_string(announced_) +
                        " annoncés");
      times_.KeepBefore(rows);
    }
    if (edited > 0) {
      remarks.push_back(EditedVoltsNotice(edited, firstEdited, details_.rangeFactor, scale.bits));
    }
    if (!remarks.empty()) {
      details_.notice = Quoted(PrintableText(FileName(file_->Path()))) + " : ";
      for (std::size_t i = 0; i < remarks.size(); ++i) {
        details_.notice += (i > 0 ? " ; " : "") + remarks[i];
      }
    }
    count_ = rows;
    marks_ = std::move(marks);
    pyramid_ = MinMaxPyramid(std::move(finest), rows);
    clipped_ = clipped;
  }

  // The rows seen before `at` and those from it on.
  static std::uint64_t RowsAfter(const char* at, const char* end, std::uint64_t seen) {
    while (at < end) {
      const Line next = LineFrom(at, end);
      if (!Blank(next.text)) ++seen;
      at = next.next;
    }
    return seen;
  }

  // "# gap: INDEX:PERIODS" before row `rows`.
  void TakeGap(std::string_view text, std::uint64_t rows, std::uint64_t line) {
    const std::string_view item = Trimmed(text.substr(GapLine.size()));
    const std::size_t colon = item.find(':');
    const auto index = ParseNumber<std::uint64_t>(item.substr(0, colon));
    const auto periods = colon == std::string_view::npos
                             ? std::nullopt
                             : ParseNumber<std::int64_t>(item.substr(colon + 1));
    if (!index || !periods || *index != rows || rows == 0 || *periods < 1 ||
        *periods > (std::int64_t{1} << 50)) {
      FailAtLine(file_->Path(), line,
                 "trou mal placé : « # gap: " + std::to_string(rows) +
                     ":PÉRIODES » attendu avant la ligne de l'échantillon " + std::to_string(rows));
    }
    times_.Append(*index, *periods);
  }

  std::unique_ptr<InputFile> file_;
  std::uint64_t rowsEnd_;
  std::vector<RowMark> marks_;
  RowReader reader_;
  std::uint64_t announced_;
  std::optional<RecordingParts> recording_;
};

}  // namespace

std::unique_ptr<LongSignal> OpenLongCsv(std::unique_ptr<InputFile>& file) {
  const std::string& path = file->Path();
  const MappedFile map(*file);
  std::string_view bytes = map.Bytes();
  const std::uint64_t skipped = bytes.starts_with(Utf8Mark) ? Utf8Mark.size() : 0;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin + skipped;
  Line first = LineFrom(at, end);
  std::uint64_t number = 0;
  // A spreadsheet's "sep=;" line names the separator of what follows.
  const std::optional<char> named = NamedSeparator(path, first.text, 1);
  if (named) {
    at = first.next;
    first = LineFrom(at, end);
    number = 1;
  }
  // Text that is not UTF-8 is for the stored signal's readers.
  if (!IsCarveloCsv(first.text)) return nullptr;

  // A settings line, unquoted and without its padding where a spreadsheet
  // saved it so; nothing for one that a spreadsheet cut, which the stored
  // signal's reader reads.
  std::deque<std::string> cells;
  const auto cellOf = [&cells](std::string_view line) -> std::optional<std::string_view> {
    if (!line.starts_with('"') &&
        (line.empty() || std::string_view(",;\t ").find(line.back()) == std::string_view::npos)) {
      return line;
    }
    cells.push_back(SingleCell(line));
    if (cells.back().size() == LongestSpreadsheetCell) return std::nullopt;
    return cells.back();
  };

  std::vector<SettingText> settings;
  Line next = first;
  for (; at < end; at = next.next) {
    next = LineFrom(at, end);
    ++number;
    const std::optional<std::string_view> cell = cellOf(next.text);
    if (!cell) return nullptr;
    if (!cell->starts_with('#')) break;
    const std::string_view text = cell->substr(1);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
      FailAtLine(path, number, "réglage illisible, « # clé: valeur » attendu");
    }
    settings.push_back({Trimmed(text.substr(0, colon)), Trimmed(text.substr(colon + 1)), number});
  }
  const std::optional<char> separator =
      at == end ? std::nullopt : ColumnsSeparator(next.text, named);
  if (!separator) {
    FailAtLine(path, number + (at == end ? 1 : 0),
               "ligne des colonnes " + Quoted(CsvColumns) + " attendue");
  }
  const RowMark rows{static_cast<std::uint64_t>(next.next - begin), number + 1};

  const bool recording = !settings.empty() && settings.front().key == FormatKey &&
                         settings.front().value == RecordingFormatValue;
  // Settings after the rows: what a recording writes once it knows it.
  struct EndLine {
    // As it stands in the file, and its text.
    std::string_view line;
    std::string_view text;
  };
  std::vector<EndLine> endLines;
  const char* rowsEnd = end;
  while (rowsEnd > next.next) {
    const char* lineEnd = rowsEnd[-1] == '\n' ? rowsEnd - 1 : rowsEnd;
    const char* lineStart = lineEnd;
    while (lineStart > next.next && lineStart[-1] != '\n') --lineStart;
    const std::string_view line(lineStart, static_cast<std::size_t>(lineEnd - lineStart));
    const std::optional<std::string_view> text = cellOf(line);
    if (!text) return nullptr;
    if (!text->starts_with('#') && !Blank(*text)) break;
    if (text->starts_with('#')) endLines.insert(endLines.begin(), {line, *text});
    rowsEnd = lineStart;
  }
  RecordingParts parts;
  if (recording) {
    // A gap after the last row, lost at the end, among the end's lines.
    while (!endLines.empty() && endLines.front().text.starts_with(GapLine)) {
      const std::string_view item = Trimmed(endLines.front().text.substr(GapLine.size()));
      const std::size_t colon = item.find(':');
      const auto index = ParseNumber<std::uint64_t>(item.substr(0, colon));
      const auto periods = colon == std::string_view::npos
                               ? std::nullopt
                               : ParseNumber<std::int64_t>(item.substr(colon + 1));
      if (!index || !periods || *periods < 1) {
        // The last line of a file cut short may be cut too.
        if (endLines.size() == 1 && !bytes.ends_with('\n')) {
          endLines.clear();
          break;
        }
        Fail(path, "trou illisible après la dernière ligne : " + Quoted(endLines.front().text));
      }
      parts.trailing.push_back({*index, *periods});
      endLines.erase(endLines.begin());
    }
  }
  if (!endLines.empty()) {
    const std::uint64_t atRowsEnd =
        rows.line + static_cast<std::uint64_t>(std::count(next.next, rowsEnd, '\n'));
    for (const EndLine& endLine : endLines) {
      const std::uint64_t line =
          atRowsEnd + static_cast<std::uint64_t>(std::count(rowsEnd, endLine.line.data(), '\n'));
      const std::string_view setting = endLine.text.substr(1);
      const std::size_t colon = setting.find(':');
      if (colon == std::string_view::npos) {
        FailAtLine(path, line, "réglage illisible, « # clé: valeur » attendu");
      }
      settings.push_back(
          {Trimmed(setting.substr(0, colon)), Trimmed(setting.substr(colon + 1)), line});
    }
  }
  if (recording) {
    parts.settings = ParseLongRecording(path, SettingsPlace::CsvLines, settings, parts.totals);
    LongSettings parsed = parts.settings;
    LongTimes times(parsed.details.frequency);
    return std::make_unique<LongCsv>(std::move(file), std::move(parsed), std::move(times), rows,
                                     static_cast<std::uint64_t>(rowsEnd - begin), *separator,
                                     std::move(parts));
  }
  LongSettings parsed = ParseLongSettings(path, SettingsPlace::CsvLines, settings);
  LongTimes times = ReadLongGaps(path, SettingsPlace::CsvLines, parsed);
  return std::make_unique<LongCsv>(std::move(file), std::move(parsed), std::move(times), rows,
                                   static_cast<std::uint64_t>(rowsEnd - begin), *separator);
}

}  // namespace carvelo
