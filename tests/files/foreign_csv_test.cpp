#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/signal_file.h"
#include "signal_file_fixture.h"

namespace carvelo {
namespace {

// Columns of volts, or of times and volts, as spreadsheets and loggers write
// them: each becomes a 12-bit ±10 V signal, its notice saying how it was read.
struct ForeignCsv {
  std::string name;
  std::string content;
  std::vector<std::uint16_t> codes;
  std::uint32_t frequency;
  std::string notice;
  friend void PrintTo(const ForeignCsv& csv, std::ostream* out) { *out << csv.name; }
};

class SignalFileForeignCsv : public SignalFileTest,
                             public ::testing::WithParamInterface<ForeignCsv> {};

TEST_P(SignalFileForeignCsv, IsReadOnEveryRowTheOneWayItReads) {
  const ForeignCsv& csv = GetParam();
  const StoredSignal read = ReadSignalFile(WriteText(csv.name + ".csv", csv.content));
  EXPECT_EQ(FirstCodes(read, csv.codes.size()), csv.codes);
  EXPECT_EQ(read.frequency, csv.frequency);
  EXPECT_NE(read.notice.find(csv.notice), std::string::npos) << read.notice;
}

// UTF-16, little-endian, with its byte order mark or without, as
// spreadsheets export "Unicode text".
std::string Utf16(const std::string& ascii, bool mark = true) {
  std::string text = mark ? "\xFF\xFE" : "";
  for (const char c : ascii) {
    text += c;
    text += '\0';
  }
  return text;
}

std::string ManyRows() {
  std::string text;
  for (std::size_t k = 0; k <= SampleCount; ++k) text += "1\n";
  // Never read: the signal keeps the rows before.
  return text + std::string("\x01\x02\0junk", 8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalFileForeignCsv,
    ::testing::Values(
        ForeignCsv{"volts_named",
                   "volts\n-10\n0\n5\r\n12\n",
                   {0, 2048, 3072, 4095, 0},
                   25'000,
                   "« volts_named.csv » : sans réglages de Carvelo ; lu comme une colonne de "
                   "volts à point décimal, en signal de 12 bits sur ±10 V à 25000 Hz, faute de "
                   "colonne des temps ; 4 échantillons, répétés pour remplir les 200000"},
        ForeignCsv{"times_semicolons",
                   "0.0000;-2.5\n0.0001;2.5\n0.0002;0.0049\n",
                   {1536, 2560, 2049, 1536},
                   10'000,
                   "deux colonnes (temps, volts) séparées par des points-virgules, à point "
                   "décimal, en signal de 12 bits sur ±10 V à 10000 Hz d'après la colonne des "
                   "temps"},
        // A French spreadsheet's single column: not time 1 and 5 V.
        ForeignCsv{"french_column",
                   "1,5\n2,25\n-0,5\n3\n",
                   {2355, 2509, 1946, 2662},
                   25'000,
                   "une colonne de volts à virgule décimale"},
        ForeignCsv{"french_export",
                   "sep=;\n\"Temps\";\"Tension\"\n0,0001;+1,5;\n0,0002;\"-2,5\";\n0,0003;1e17;\n",
                   {2355, 1536, 4095},
                   10'000,
                   "à virgule décimale"},
        ForeignCsv{"unicode_text",
                   Utf16("Temps\tTension\r\n0,001\t2,5\r\n0,002\t-inf\r\n"),
                   {2560, 0},
                   1000,
                   "séparées par des tabulations, à virgule décimale"},
        // A tab after "sep=" is the separator it names, not a blank.
        ForeignCsv{"sep_tab",
                   "sep=\t\n0,001\t2,5\n0,002\t-2,5\n",
                   {2560, 1536},
                   1000,
                   "séparées par des tabulations, à virgule décimale"},
        ForeignCsv{"unicode_text_without_byte_order_mark",
                   Utf16("Temps\tTension\r\n0,001\t2,5\r\n0,002\t-inf\r\n", false),
                   {2560, 0},
                   1000,
                   "séparées par des tabulations, à virgule décimale"},
        // "As shown": U+2212 for minus, in an exponent too; rows padded.
        ForeignCsv{"as_shown",
                   "Temps;Tension;;\n1E\xE2\x88\x92"
                   "04;\"\xE2\x88\x92"
                   "2,5\";;\n0,0002;2,5;;\n;;;\n",
                   {1536, 2560, 1536},
                   10'000,
                   "deux colonnes (temps, volts) séparées par des points-virgules, à virgule "
                   "décimale"},
        // Clipped to their own side; only NaN is refused.
        ForeignCsv{"beyond_full_scale",
                   "volts\n1e17\n-inf\n1e400\n-1e-400\n+12\n",
                   {4095, 0, 4095, 2048, 4095},
                   25'000,
                   "5 échantillons, répétés"},
        ForeignCsv{"longer_than_kept",
                   ManyRows(),
                   {2253, 2253},
                   25'000,
                   "plus de 200000 échantillons : seuls les 200000 premiers sont lus et gardés"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace carvelo
