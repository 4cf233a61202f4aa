#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/csv_rows.h"
#include "files/recording_output.h"
#include "signal/recording_sink.h"

// A recording as Carvelo's CSV: the settings known at its start as "# " lines,
// the column names, then one row per sample, "index,time_s,code,volts", each
// at its true time; a "# gap: INDEX:PERIODS" line before the sample after
// each gap; the end's lines last. Every row is written whole, so that a file
// cut anywhere reads up to its last whole row, its gaps with it; readers
// that skip "#" lines (pandas, numpy) read the rows as they are. For French
// spreadsheets, as files/spreadsheet_csv.h lays a snapshot out: each "#" line
// in a cell of its own, ';' between the fields, decimal commas in the rows.
namespace carvelo {

class RecordingCsv final : public RecordingSink {
 public:
  // `origin` names the card, as the stored signal's origin does.
  RecordingCsv(std::string path, std::string origin, CsvDialect dialect = PlainCsv);

  void Begin(const RecordingStart& start) override;
  void Samples(std::span<const std::uint16_t> codes) override;
  void Gap(const PacingGap& gap) override;
  void MakeValid() override;
  void Finish(const RecordingTotals& totals) override;
  std::uint64_t FileBytes() const override;
  std::optional<std::uint64_t> FreeBytes() const override;

 private:
  std::string path_;
  std::string origin_;
  CsvDialect dialect_;
  std::optional<RecordingOutput> out_;
  std::vector<std::string> codeTexts_;
  std::optional<TimeWriter> times_;
  std::unique_ptr<char[]> rows_;
  std::uint64_t index_ = 0;
  std::int64_t lost_ = 0;
};

}  // namespace carvelo
