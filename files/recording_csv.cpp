/*
 * Writes a recording as CSV rows through RecordingOutput. Begin builds the code texts and the time
 * writer, opens the file, and writes the settings and the column names; Samples then formats up to
 * 4096 rows at a time into one buffer; Gap adds a "# gap" line and pushes the later rows' times
 * on; Finish writes the end's lines and closes. Begin must come before any other call, since out_
 * and times_ are empty until then.
 */
#include "files/recording_csv.h"

#include <algorithm>
#include <utility>

#include "files/recording_settings.h"
#include "files/spreadsheet_csv.h"
#include "files/text.h"
#include "files/write_target.h"
#include "signal/signal_scale.h"

namespace carvelo {
namespace {

// Rows made at once: as many as the writer hands over in one call.
constexpr std::size_t RowsAtOnce = 4096;

// A "# key: value" line, in a cell of its own for a spreadsheet.
std::string SettingLineFor(CsvDialect dialect, const std::string& line) {
  // Plain CSV keeps the "# " line as it is; any other separator wraps it as a spreadsheet cell.
  return (dialect.separator == PlainCsv.separator ? "# " + line : SpreadsheetCell("# " + line)) +
         '\n';
}

}  // namespace

// One buffer of RowsAtOnce rows of RowRoom bytes each, left uninitialised since every row is
// written over it before use.
RecordingCsv::RecordingCsv(std::string path, std::string origin, CsvDialect dialect)
    : path_(std::move(path)),
      origin_(std::move(origin)),
      dialect_(dialect),
      rows_(std::make_unique_for_overwrite<char[]>(RowsAtOnce * RowRoom)) {}

void RecordingCsv::Begin(const RecordingStart& start) {
  codeTexts_ = CodeTexts(ScaleOf(start.rangeFactor, start.resolutionFactor), dialect_);
  times_.emplace(start.frequency, dialect_.decimal);
  // The file is opened here, not in the constructor, so making a sink leaves the disk as it was.
  out_.emplace(path_);
  std::string header;
  for (const std::string& line : RecordingStartLines(start, origin_)) {
    header += SettingLineFor(dialect_, line);
  }
  const char separator = dialect_.separator;
  header +=
      std::string("index") + separator + "time_s" + separator + "code" + separator + "volts\n";
  out_->Append(header);
  // The settings are on the disk before the first row.
  out_->Sync();
}

void RecordingCsv::Samples(std::span<const std::uint16_t> codes) {
  while (!codes.empty()) {
    const std::size_t count = std::min(codes.size(), RowsAtOnce);
    char* at = rows_.get();
    for (std::size_t i = 0; i < count; ++i, ++index_) {
      at = PutIndex(at, index_);
      *at++ = dialect_.separator;
      // A row's time counts the periods lost before it: after a gap of 3 periods, sample 10 is put
      // at the time of period 13.
      at = times_->Put(at, static_cast<std::int64_t>(index_) + lost_);
      // A code past the table's end takes its last text rather than reading outside codeTexts_.
      const std::string& code = codeTexts_[std::min<std::size_t>(codes[i], codeTexts_.size() - 1)];
      at = std::copy(code.begin(), code.end(), at);
      *at++ = '\n';
    }
    // One Append for up to 4096 rows.
    out_->Append({rows_.get(), static_cast<std::size_t>(at - rows_.get())});
    codes = codes.subspan(count);
  }
}

void RecordingCsv::Gap(const PacingGap& gap) {
  // Raised before the line is written, so every later row is timed past the gap.
  lost_ += gap.periods;
  out_->Append("# gap: " + NumberText(gap.index) + ":" + NumberText(gap.periods) + "\n");
}

void RecordingCsv::MakeValid() {
  // Rows are written whole, so pushing them to the disk is all it takes for the file to read up to
  // here.
  out_->Sync();
}

void RecordingCsv::Finish(const RecordingTotals& totals) {
  std::string end;
  for (const std::string& line : RecordingEndLines(totals)) end += SettingLineFor(dialect_, line);
  out_->Append(end);
  out_->Close();
}

std::uint64_t RecordingCsv::FileBytes() const {
  // Zero before Begin has opened the file.
  return out_ ? out_->Size() : 0;
}

std::optional<std::uint64_t> RecordingCsv::FreeBytes() const {
  return FreeBytesIn(FolderOf(path_));
}

}  // namespace carvelo
