#include "files/csv_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "files/csv_fields.h"
#include "files/file_error.h"
#include "files/settings.h"
#include "files/text.h"
#include "files/written_rows.h"

namespace carvelo {
namespace {

std::span<const PacingGap> GapsOf(const StoredSignal& signal) {
  return signal.report ? std::span<const PacingGap>(signal.report->gaps)
                       : std::span<const PacingGap>();
}

// Where the sample times count from, in periods from the first sample: the
// trigger sample's place, the periods lost before it counted.
std::int64_t TimeOrigin(const StoredSignal& signal) {
  if (!signal.trigger) return 0;
  const std::size_t index = signal.trigger->index;
  return static_cast<std::int64_t>(index) +
         TrueTimes(signal.frequency, GapsOf(signal)).PeriodsBefore(index);
}

SignalScale ScaleOfTable(const StoredSignal& signal) {
  return ScaleOf(signal.table[RangeFactorIndex], signal.table[ResolutionFactorIndex]);
}

// A number of the file as read back: a decimal comma where it has one.
std::optional<double> ParseFileReal(std::string_view text) {
  return ParseReal(text, text.find(',') == std::string_view::npos ? '.' : ',');
}

// A whole number of one to eight digits at `at`, then `separator`: the
// place after the separator; null for anything else. A row's '\n' ends
// the text.
const char* TakeNumber(const char* at, char separator, std::uint64_t& value) {
  at = TakeDigits(at, 8, value);
  return at != nullptr && *at == separator ? at + 1 : nullptr;
}

}  // namespace

std::vector<std::string> CodeTexts(const SignalScale& scale, CsvDialect dialect) {
  const VoltsTexts volts(scale, dialect.decimal);
  std::vector<std::string> texts(std::size_t{scale.TopCode()} + 1);
  for (std::size_t code = 0; code < texts.size(); ++code) {
    texts[code] = dialect.separator + std::to_string(code) + dialect.separator +
                  std::string(volts.Of(static_cast<std::uint16_t>(code)));
  }
  return texts;
}

CsvText SignalCsvText(const StoredSignal& signal, std::string_view header, CsvDialect dialect) {
  const std::vector<std::string> codeTexts = CodeTexts(ScaleOfTable(signal), dialect);
  const TimeWriter times(signal.frequency, dialect.decimal);
  const std::int64_t origin = TimeOrigin(signal);
  // Each sample at its true time: k and the periods lost before it.
  const std::span<const PacingGap> gaps = GapsOf(signal);
  auto gap = gaps.begin();
  std::int64_t lost = 0;
  // Room for the longest rows, left unset: each byte is written once.
  CsvText text;
  text.bytes = std::make_unique_for_overwrite<char[]>(header.size() + SampleCount * RowRoom);
  char* at = std::copy(header.begin(), header.end(), text.bytes.get());
  for (std::size_t k = 0; k < SampleCount; ++k) {
    for (; gap != gaps.end() && gap->index <= k; ++gap) lost += gap->periods;
    at = PutIndex(at, k);
    *at++ = dialect.separator;
    at = times.Put(at, static_cast<std::int64_t>(k) + lost - origin);
    const std::string& code = codeTexts.at(signal.table[FirstSampleIndex + k]);
    at = std::copy(code.begin(), code.end(), at);
    *at++ = '\n';
  }
  text.size = static_cast<std::size_t>(at - text.bytes.get());
  return text;
}

CsvRowReader::CsvRowReader(const StoredSignal& settings, char separator)
    : scale_(ScaleOfTable(settings)),
      frequency_(settings.frequency),
      // The decimal mark Carvelo writes with that separator; a file written
      // with the other is read all the same, field by field.
      dialect_{separator, separator == ',' ? '.' : ','},
      bits_(BitsOf(settings.table[ResolutionFactorIndex])),
      volts_(scale_, dialect_.decimal),
      voltsOf_(std::size_t{scale_.TopCode()} + 1),
      timeWriter_(settings.frequency, dialect_.decimal),
      starts_(timeWriter_, separator),
      times_(settings.frequency, GapsOf(settings)),
      gaps_(times_.Gaps()),
      origin_(TimeOrigin(settings)) {
  for (std::size_t code = 0; code < voltsOf_.size(); ++code) {
    voltsOf_[code] = scale_.Volts(static_cast<std::uint16_t>(code));
  }
}

std::int64_t CsvRowReader::FromOriginAnywhere(std::uint64_t index) const {
  const std::int64_t lost = index < SampleCount ? times_.PeriodsBefore(index) : 0;
  return static_cast<std::int64_t>(index) + lost - origin_;
}

const char* CsvRowReader::ReadWritten(const char* at, const char* end, std::uint64_t number,
                                      CsvRow& row) {
  // Row `number`'s index and time, as written, compared whole; the code
  // read, and its volts compared.
  constexpr std::size_t Room = RowStarts::Readable + 32;
  if (timeWriter_.Scale() != 0 && static_cast<std::size_t>(end - at) >= Room) {
    const std::int64_t fromOrigin = FromOrigin(number);
    starts_.MoveTo(number, fromOrigin);
    if (const char* const separator = starts_.After(at)) {
      row.index = number;
      return ReadRest(separator + 1, end, fromOrigin, row);
    }
  }
  return ReadAsWritten(at, end, row);
}

const char* CsvRowReader::ReadAsWritten(const char* at, const char* end, CsvRow& row) {
  at = TakeNumber(at, dialect_.separator, row.index);
  if (at == nullptr) return nullptr;
  // As written, the time is the index's own.
  const std::int64_t fromOrigin = FromOrigin(row.index);
  at = timeWriter_.Match(at, fromOrigin, dialect_.separator);
  if (at == nullptr) return nullptr;
  return ReadRest(at + 1, end, fromOrigin, row);
}

const char* CsvRowReader::ReadRest(const char* at, const char* end, std::int64_t fromOrigin,
                                   CsvRow& row) {
  std::uint64_t code = 0;
  at = TakeNumber(at, dialect_.separator, code);
  if (at == nullptr || code > scale_.TopCode()) return nullptr;
  row.code = static_cast<std::uint16_t>(code);
  const std::size_t size = volts_.Of(row.code).size();
  if (static_cast<std::size_t>(end - at) <= size || !volts_.At(row.code, at, end) ||
      at[size] != '\n') {
    return nullptr;
  }
  row.time = static_cast<double>(fromOrigin) / frequency_;
  row.volts = voltsOf_[row.code];
  row.asWritten = true;
  return at + size + 1;
}

CsvRow CsvRowReader::Read(std::string_view path, std::string_view text, std::size_t line) {
  CsvRow row;
  // A copy ended as the rows read many at a time are.
  std::array<char, 128> copy;
  if (text.size() < copy.size()) {
    std::copy(text.begin(), text.end(), copy.begin());
    copy[text.size()] = '\n';
    const char* const end = copy.data() + text.size() + 1;
    if (ReadAsWritten(copy.data(), end, row) == end) return row;
  }
  return ReadFields(path, text, line);
}

CsvRow CsvRowReader::ReadFields(std::string_view path, std::string_view text,
                                std::size_t line) const {
  const CsvFields row = SplitFields(text, dialect_.separator);
  if (row.count != 4) FailAtLine(path, line, "4 colonnes attendues");
  const auto& fields = row.field;
  CsvRow read;
  const auto index = ParseNumber<std::uint64_t>(fields[0]);
  if (!index) FailAtLine(path, line, "index incorrect " + Quoted(fields[0]));
  read.index = *index;
  const auto time = ParseFileReal(fields[1]);
  if (!time || !std::isfinite(*time))
    FailAtLine(path, line, "temps incorrect " + Quoted(fields[1]));
  read.time = *time;
  const auto code = ParseNumber<std::uint32_t>(fields[2]);
  if (!code) FailAtLine(path, line, "code incorrect " + Quoted(fields[2]));
  if (*code > scale_.TopCode()) {
    FailAtLine(path, line,
               "le code " + std::string(fields[2]) + " ne tient pas sur " + std::to_string(bits_) +
                   " bits (0 à " + std::to_string(scale_.TopCode()) + ")");
  }
  read.code = static_cast<std::uint16_t>(*code);
  const auto volts = ParseFileReal(fields[3]);
  if (!volts || std::isnan(*volts)) {
    FailAtLine(path, line, "tension incorrecte " + Quoted(fields[3]));
  }
  read.volts = *volts;
  return read;
}

}  // namespace carvelo
