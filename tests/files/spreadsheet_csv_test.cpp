#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/long_signal_file.h"
#include "files/signal_file.h"
#include "files/text.h"
#include "signal_file_fixture.h"
#include "support/pacing_gap_print.h"

namespace carvelo {
namespace {

// Taken on a trigger at 40000 Hz, with gaps before and after the trigger
// sample: times negative, crossing 0, skipping periods.
StoredSignal Triggered() {
  StoredSignal signal = Sample(2, 1);
  signal.report = MakeOperationReport(40'000, std::chrono::nanoseconds(5'000'123'457));
  signal.report->lostPeriods = 9;
  signal.report->gaps = {{1, 1}, {19'999, 3}, {20'001, 2}, {SampleCount - 1, 2}};
  signal.trigger = TriggerMark{Slope::Rising, 1.25, 20'000};
  return signal;
}

// Applies `change` to each line of `text` for which `which` holds.
std::string EachLine(const std::string& text, const std::function<bool(const std::string&)>& which,
                     const std::function<std::string(const std::string&)>& change) {
  std::string changed;
  for (const std::string_view line : Lines(text)) {
    const std::string whole(line);
    changed += (which(whole) ? change(whole) : whole) + "\n";
  }
  return changed;
}

bool IsSetting(const std::string& line) {
  return line.starts_with('#') || line.starts_with("\"#");
}
bool IsNames(const std::string& line) {
  return line.starts_with("index") || line.starts_with("\"index");
}
bool IsRow(const std::string& line) {
  return !IsSetting(line) && !IsNames(line);
}

// Each field of a row, split at `separator`, made over by `field`, joined
// with `joiner`.
std::string EachField(const std::string& row, char separator, char joiner,
                      const std::function<std::string(std::size_t, const std::string&)>& field) {
  std::string changed;
  std::size_t column = 0;
  for (std::size_t start = 0;; ++column) {
    const std::size_t end = row.find(separator, start);
    if (column > 0) changed += joiner;
    changed += field(column, row.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return changed;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
  std::string replaced;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    replaced.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  return replaced.append(text, start);
}

// UTF-16, as spreadsheets export "Unicode text"; without a byte order mark
// when asked.
std::string Utf16(const std::string& text, bool little, bool mark) {
  std::string bytes = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t point = static_cast<unsigned char>(text[i]);
    // The test's texts hold no more than U+2212 beyond ASCII.
    if (point == 0xE2) {
      point = 0x2212;
      i += 2;
    }
    const char high = static_cast<char>(point >> 8);
    const char low = static_cast<char>(point & 0xFF);
    bytes += little ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// A Carvelo CSV as a spreadsheet saves it back, made from the file Carvelo
// wrote in each of its two CSVs.
struct Saved {
  std::string name;
  std::function<std::string(const std::string& plain, const std::string& french)> make;
  friend void PrintTo(const Saved& saved, std::ostream* out) { *out << saved.name; }
};

class SpreadsheetSaved : public SignalFileTest, public ::testing::WithParamInterface<Saved> {};

TEST_P(SpreadsheetSaved, ReadsBackAsTheTableItWasWrittenFrom) {
  const StoredSignal written = Triggered();
  WriteSignalFile(Path("plain.csv"), written);
  WriteSignalFile(Path("french.csv"), written, SignalFormat::SpreadsheetCsv);
  const std::string path =
      WriteText("saved.csv", GetParam().make(ReadText("plain.csv"), ReadText("french.csv")));

  const StoredSignal read = ReadSignalFile(path);

  EXPECT_TRUE(read.table == written.table);
  EXPECT_EQ(read.frequency, written.frequency);
  EXPECT_EQ(read.origin, written.origin);
  EXPECT_EQ(read.acquiredAt, written.acquiredAt);
  EXPECT_EQ(read.report, written.report);
  EXPECT_EQ(read.trigger, written.trigger);
  EXPECT_EQ(read.notice, "");
}

// `carvelo valeurs` reads it where it lies, or through the stored signal's
// reader where it cannot: the same samples and settings either way.
TEST_P(SpreadsheetSaved, OpensAsALongSignalWithTheSamplesAndSettingsWritten) {
  const StoredSignal written = Triggered();
  WriteSignalFile(Path("plain.csv"), written);
  WriteSignalFile(Path("french.csv"), written, SignalFormat::SpreadsheetCsv);
  const std::string path =
      WriteText("saved.csv", GetParam().make(ReadText("plain.csv"), ReadText("french.csv")));

  const std::unique_ptr<LongSignal> signal = OpenLongSignal(path);

  ASSERT_EQ(signal->Count(), SampleCount);
  std::vector<std::uint16_t> codes(SampleCount);
  signal->Read(0, codes);
  EXPECT_TRUE(std::equal(codes.begin(), codes.end(), written.table.begin() + FirstSampleIndex));
  const LongSignalDetails& details = signal->Details();
  EXPECT_EQ(details.rangeFactor, written.table[RangeFactorIndex]);
  EXPECT_EQ(details.resolutionFactor, written.table[ResolutionFactorIndex]);
  EXPECT_EQ(details.frequency, written.frequency);
  EXPECT_EQ(details.trigger, written.trigger);
  ASSERT_TRUE(details.report.has_value());
  EXPECT_EQ(details.report->lostPeriods, written.report->lostPeriods);
  EXPECT_EQ(signal->Times().GapsAmong(0, SampleCount + 1), written.report->gaps);
  EXPECT_EQ(details.notice, "");
}

// Each settings line in a quoted cell, padded to the rows' four columns.
std::string PaddedSettings(const std::string& text, const std::string& padding) {
  return EachLine(text, IsSetting, [&](const std::string& line) { return Quoted(line) + padding; });
}

std::string QuotedNames(const std::string& text, char separator) {
  return EachLine(text, IsNames, [&](const std::string& line) {
    return EachField(line, separator, separator,
                     [](std::size_t, const std::string& name) { return Quoted(name); });
  });
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpreadsheetSaved,
    ::testing::Values(
        Saved{"plain_saved_back",
              [](const std::string& plain, const std::string&) {
                return QuotedNames(PaddedSettings(plain, ",,,"), ',');
              }},
        Saved{"french_saved_back_with_semicolons",
              [](const std::string&, const std::string& french) {
                return QuotedNames(PaddedSettings(french, ";;;"), ';');
              }},
        // Saved with commas: the numbers with a decimal comma in quotes.
        Saved{"french_saved_back_with_commas",
              [](const std::string&, const std::string& french) {
                const auto notSetting = [](const std::string& line) { return !IsSetting(line); };
                return EachLine(
                    PaddedSettings(french, ",,,"), notSetting, [](const std::string& row) {
                      return EachField(row, ';', ',', [](std::size_t, const std::string& field) {
                        return field.find(',') == std::string::npos ? field : Quoted(field);
                      });
                    });
              }},
        // Opened in French, the decimal points made text, saved back.
        Saved{"points_kept_as_text",
              [](const std::string& plain, const std::string&) {
                return EachLine(QuotedNames(PaddedSettings(plain, ",,,"), ','), IsRow,
                                [](const std::string& row) {
                                  return EachField(
                                      row, ',', ',',
                                      [](std::size_t column, const std::string& field) {
                                        return column % 2 == 1 ? Quoted(field) : field;
                                      });
                                });
              }},
        // "As shown": U+2212 for minus, in an exponent too, volts in quotes.
        Saved{"as_shown_with_minus_signs",
              [](const std::string&, const std::string& french) {
                const std::string shown =
                    EachLine(PaddedSettings(french, ";;;"), IsRow, [](const std::string& row) {
                      return EachField(row, ';', ';', [](std::size_t column, const std::string& f) {
                        const std::string minus = Replaced(f, "-", "\xE2\x88\x92");
                        return column == 3 ? Quoted(minus) : minus;
                      });
                    });
                return Replaced(Replaced(shown, "\n20002;0,0001;",
                                         "\n20002;1E\xE2\x88\x92"
                                         "04;"),
                                "\n0;\xE2\x88\x92"
                                "0,5001;",
                                "\n0;\xE2\x88\x92"
                                "5,001E\xE2\x88\x92"
                                "01;");
              }},
        Saved{"sep_line_first",
              [](const std::string&, const std::string& french) { return "sep=;\n" + french; }},
        Saved{"utf16_without_byte_order_mark",
              [](const std::string&, const std::string& french) {
                return Utf16(PaddedSettings(french, ";;;"), true, false);
              }},
        Saved{"utf16_big_endian_without_byte_order_mark",
              [](const std::string& plain, const std::string&) {
                return Utf16(plain, false, false);
              }},
        Saved{
            "utf16_with_byte_order_mark",
            [](const std::string& plain, const std::string&) { return Utf16(plain, true, true); }},
        Saved{"tabs_and_crlf",
              [](const std::string&,
                 const std::string&
                     french) { return Replaced(Replaced(french, ";", "\t"), "\n", "\r\n"); }},
        // Empty rows within the table and after it are nothing.
        Saved{"empty_rows",
              [](const std::string&,
                 const std::string&
                     french) { return Replaced(french, "\n100;", "\n;;;\n\n100;") + ";;;\n"; }}),
    [](const auto& info) { return info.param.name; });

// The settings as Carvelo's own CSV writes them, each line in a cell of its
// own, then the rows with semicolons and decimal commas.
TEST_F(SignalFileTest, SpreadsheetCsvHasTheSettingsOfTheCsvAndRowsWithDecimalCommas) {
  StoredSignal signal = Triggered();
  // A file's name may hold what a spreadsheet would cut a line at.
  signal.origin = "imported a;b \"c\".csv";
  WriteSignalFile(Path("plain.csv"), signal);
  WriteSignalFile(Path("french.csv"), signal, SignalFormat::SpreadsheetCsv);
  const std::string plainText = ReadText("plain.csv");
  const std::vector<std::string_view> plain = Lines(plainText);
  const std::string french = ReadText("french.csv");
  const std::vector<std::string_view> lines = Lines(french);

  ASSERT_EQ(lines.size(), plain.size());
  const std::size_t names = 14;
  ASSERT_EQ(plain[names], "index,time_s,code,volts");
  for (std::size_t i = 0; i < names; ++i) {
    if (plain[i].starts_with("# card:")) {
      EXPECT_EQ(lines[i], "\"# card: imported a;b \"\"c\"\".csv\"");
    } else {
      EXPECT_EQ(lines[i], plain[i]);
    }
  }
  EXPECT_EQ(lines[names], "index;time_s;code;volts");
  EXPECT_TRUE(lines[names + 1].starts_with("0;-0,5001;")) << lines[names + 1];
  for (std::size_t i = names + 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i], Replaced(Replaced(std::string(plain[i]), ",", ";"), ".", ","));
  }

  const StoredSignal read = ReadSignalFile(Path("french.csv"));
  EXPECT_TRUE(read.table == signal.table);
  EXPECT_EQ(read.origin, signal.origin);
  EXPECT_EQ(read.notice, "");
}

// LibreOffice keeps 65535 characters of a cell: saved back, the settings line
// of a long list of gaps loses its end, its last gap perhaps cut in the middle
// of its periods. The gaps before it keep their places, the periods of the
// others stay counted, and the notice says so.
TEST_F(SignalFileTest, ListOfGapsCutByASpreadsheetKeepsItsWholeGaps) {
  StoredSignal signal = Sample(1, 1);
  signal.report = MakeOperationReport(40'000, std::chrono::nanoseconds(900'000'000'000));
  for (std::size_t i = 0; i < GapListCapacity; ++i) {
    signal.report->gaps.push_back({10'001 + i, 123'456});
  }
  signal.report->lostPeriods = static_cast<std::int64_t>(GapListCapacity) * 123'456;
  WriteSignalFile(Path("plain.csv"), signal);
  const std::string saved = EachLine(ReadText("plain.csv"), IsSetting, [](const std::string& line) {
    return Quoted(line.substr(0, 65'535)) + ",,,";
  });
  // "# gaps: 10001:123456 ... 15040:123456 15041:1": a period count cut short.
  ASSERT_NE(saved.find(" 15040:123456 15041:1\",,,"), std::string::npos);

  const StoredSignal read = ReadSignalFile(WriteText("saved.csv", saved));

  EXPECT_TRUE(read.table == signal.table);
  ASSERT_TRUE(read.report.has_value());
  EXPECT_EQ(read.report->lostPeriods, signal.report->lostPeriods);
  const std::vector<PacingGap>& gaps = read.report->gaps;
  ASSERT_EQ(gaps.size(), 5040u);
  EXPECT_TRUE(std::equal(gaps.begin(), gaps.end(), signal.report->gaps.begin()));
  EXPECT_EQ(read.notice,
            "« saved.csv » : sa liste des trous a été coupée à 65535 caractères (par un "
            "tableur) : les 5040 premiers gardent leur place, les périodes des autres restent "
            "comptées sans place");
  // Read where it lies, its last gap would take the periods left of it.
  const std::unique_ptr<LongSignal> opened = OpenLongSignal(Path("saved.csv"));
  EXPECT_EQ(opened->Times().GapsAmong(0, SampleCount + 1), gaps);
  EXPECT_EQ(opened->Details().notice, read.notice);
}

// The format must fit the name: both CSVs are ".csv".
TEST_F(SignalFileTest, FormatAndExtensionMustAgree) {
  const StoredSignal signal = Sample(1, 1);
  EXPECT_THROW(WriteSignalFile(Path("s.wav"), signal, SignalFormat::SpreadsheetCsv),
               SignalFileError);
  EXPECT_THROW(WriteSignalFile(Path("s.csv"), signal, SignalFormat::Wav), SignalFileError);
  EXPECT_EQ(FolderContents(), std::vector<std::string>{});
  WriteSignalFile(Path("s.CSV"), signal, SignalFormat::SpreadsheetCsv);
  EXPECT_TRUE(ReadText("s.CSV").find("\nindex;time_s;code;volts\n") != std::string::npos);
}

}  // namespace
}  // namespace carvelo
