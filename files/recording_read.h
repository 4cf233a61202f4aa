#pragma once

#include <optional>
#include <string_view>

#include "files/input_file.h"
#include "files/text_lines.h"
#include "files/wav_layout.h"
#include "signal/signal_table.h"

// A recording opened as a stored signal: its settings, its first SampleCount
// samples and the gaps among them, what its end says (or that it was cut
// short), and a notice that names it an excerpt. Only the start of the file,
// its gaps up to that point and its last bytes are read, whatever its length.
namespace carvelo {

// Whether a WAV is a recording's: its settings at its start before its
// samples ("crvs"), or a recording's format in Carvelo's chunk. `bytes`: the
// file's, mapped.
bool IsRecordingWav(const WavLayout& layout, std::string_view bytes);
StoredSignal ReadRecordingWav(const InputFile& file, std::string_view bytes,
                              const WavLayout& layout);

// Whether the first line of a Carvelo CSV says it is a recording.
bool IsRecordingCsv(std::string_view firstLine);
// Reads the lines from the first setting's, in the CSV for French
// spreadsheets too, and as a spreadsheet saves either back: "#" lines quoted
// and padded, the rows separated as the line of column names is (or as
// `named` by a "sep=" line), their fields quoted, empty rows.
StoredSignal ReadRecordingCsv(InputFile& file, TextLines& lines, std::optional<char> named = {});

}  // namespace carvelo
