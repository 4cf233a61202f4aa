#pragma once

#include <optional>
#include <string_view>

#include "files/input_file.h"
#include "files/text_lines.h"
#include "signal/signal_table.h"

// A recording opened as a stored signal: its settings, its first SampleCount
// samples and the gaps among them, what its end says (or that it was cut
// short), and a notice that names it an excerpt. Only the start of the file,
// its gaps up to that point and its last bytes are read, whatever its length.
namespace carvelo {

// Whether a file's first bytes are a recording's WAV: a "crvs" chunk before
// its samples.
bool IsRecordingWav(std::string_view head);
StoredSignal ReadRecordingWav(InputFile& file, std::string_view head);

// Whether the first line of a Carvelo CSV says it is a recording.
bool IsRecordingCsv(std::string_view firstLine);
// Reads the lines from the first setting's, in the CSV for French
// spreadsheets too, and as a spreadsheet saves either back: "#" lines quoted
// and padded, the rows separated as the line of column names is (or as
// `named` by a "sep=" line), their fields quoted, empty rows.
StoredSignal ReadRecordingCsv(InputFile& file, TextLines& lines, std::optional<char> named = {});

}  // namespace carvelo
