/*
 * Reads a stored signal from a file and writes one to a file. ReadSignalFile opens the file, and
 * ReadOpened looks at its first bytes. A sound-like head has its WAV chunks walked and goes to the
 * recording reader or to libsndfile. Anything libsndfile refuses, and any other head, is read as
 * text lines, which ReadCsvStart sends to the recording, Carvelo or foreign CSV parser. Writing
 * takes the format from the extension, checks the bits, then hands the signal to one writer;
 * WriteSignalFileOrBeside falls back to a free numbered name next to the target.
 */
#include "files/signal_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <new>

#include "files/atomic_write.h"
#include "files/carvelo_chunk.h"
#include "files/carvelo_csv.h"
#include "files/carvelo_wav.h"
#include "files/csv_fields.h"
#include "files/file_error.h"
#include "files/foreign_csv.h"
#include "files/foreign_sound.h"
#include "files/input_file.h"
#include "files/mapped_file.h"
#include "files/recording_read.h"
#include "files/settings.h"
#include "files/sound_file.h"
#include "files/spreadsheet_csv.h"
#include "files/text_lines.h"
#include "files/wav_layout.h"
#include "files/write_target.h"

namespace carvelo {
namespace {

// Enough of a WAV's start to find its data chunk behind the usual others.
constexpr std::size_t HeaderLength = 64 * 1024;

// Memory running out is said in the user's words, like any other failure.
template <class Body>
auto Sparing(std::string_view path, std::string_view doing, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    Fail(path, std::string(doing) + " impossible : mémoire insuffisante");
  }
}

StoredSignal ReadOpened(InputFile& file) {
  const std::string& path = file.Path();
  const std::string head = file.Head(HeaderLength);
  if (LooksLikeSound(head)) {
    // A WAV's chunks, walked once: a recording goes to its own reader before
    // a snapshot's would refuse its count of samples, and a snapshot's
    // settings come from Carvelo's chunk.
    std::optional<MappedFile> map;
    std::optional<WavLayout> layout;
    // The head only tells whether a WAV layout is there at all; only then is the whole file mapped
    // and its layout read again from every byte, so that chunks lying past the first 64 KiB are
    // found too.
    if (ReadWavLayout(head)) {
      map.emplace(file);
      layout = ReadWavLayout(map->Bytes());
    }
    if (layout && IsRecordingWav(*layout, map->Bytes())) {
      return ReadRecordingWav(file, map->Bytes(), *layout);
    }
    const std::optional<std::string_view> chunk =
        layout ? CarveloChunkIn(*layout, map->Bytes()) : std::nullopt;
    SF_INFO info{};
    // A descriptor of its own: libsndfile closes the one it is given when
    // it cannot read the file.
    const int copy = ::dup(file.Descriptor());
    if (copy < 0) Fail(path, "lecture impossible : " + SystemReason(errno));
    // SF_TRUE gives the copy to libsndfile, and it is closed when SoundFile closes the handle; the
    // original descriptor stays with file.
    if (SoundFile sound{sf_open_fd(copy, SFM_READ, &info, SF_TRUE)}) {
      // A copy or a download cut short: the frames its header announced.
      const std::optional<std::uint64_t> announced =
          layout && layout->CutShort() ? std::optional(layout->AnnouncedFrames()) : std::nullopt;
      return ReadSound(path, sound.get(), info, announced, chunk);
    }
    // The copy shares the original's file offset, so whatever libsndfile read has moved it; the
    // text reader has to start again from the first byte.
    file.Rewind();
  }
  TextLines lines(path, file.Descriptor());
  const CsvStart start = ReadCsvStart(path, lines);
  if (start.recording) return ReadRecordingCsv(file, lines, start.named);
  if (start.carvelo) return ParseCarveloCsv(path, lines, start.named);
  return ParseForeignCsv(path, lines, start.named);
}

}  // namespace

CsvStart ReadCsvStart(std::string_view path, TextLines& lines) {
  std::optional<std::string_view> first = lines.Next();
  if (!first) Fail(path, "le fichier est vide");
  CsvStart start;
  // A spreadsheet's "sep=;" line names the separator of what follows.
  start.named = NamedSeparator(path, *first, lines.LineNumber());
  // The "sep=" line is consumed and the line after it is the one looked at; a file holding only
  // that line returns with both flags false.
  if (start.named) first = lines.Next();
  if (!first) return start;
  start.carvelo = IsCarveloCsv(*first);
  start.recording = start.carvelo && IsRecordingCsv(*first);
  // The last call was Next, so Unread is allowed, and the parser that follows sees this line
  // again.
  lines.Unread();
  return start;
}

std::optional<SignalFormat> FormatForPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // Only a dot after the last '/' starts an extension: "run.v2/data" has none.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return {};
  std::string extension(path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "csv") return SignalFormat::Csv;
  if (extension == "wav") return SignalFormat::Wav;
  return {};
}

void WriteSignalFile(const std::string& path, const StoredSignal& signal) {
  const std::optional<SignalFormat> format = FormatForPath(path);
  if (!format) Fail(path, "extension inconnue : choisissez .csv ou .wav");
  WriteSignalFile(path, signal, *format);
}

void WriteSignalFile(const std::string& path, const StoredSignal& signal, SignalFormat format) {
  const std::optional<SignalFormat> named = FormatForPath(path);
  // A WAV needs ".wav" and both CSV forms need ".csv": SpreadsheetCsv written to "x.wav" fails
  // with the CSV message.
  if ((format == SignalFormat::Wav) != (named == SignalFormat::Wav) || !named) {
    Fail(path, format == SignalFormat::Wav ? "un son WAV s'écrit dans un fichier .wav"
                                           : "un CSV s'écrit dans un fichier .csv");
  }
  const int bits = CheckedBits(path, signal);
  Sparing(path, "écriture", [&] {
    switch (format) {
      case SignalFormat::Csv:
        return WriteCarveloCsv(path, signal);
      case SignalFormat::SpreadsheetCsv:
        return WriteSpreadsheetCsv(path, signal);
      case SignalFormat::Wav:
        return WriteCarveloWav(path, signal, bits);
    }
  });
}

void WriteSignalFileOrBeside(const std::string& path, const StoredSignal& signal) {
  const std::optional<SignalFormat> format = FormatForPath(path);
  if (!format) Fail(path, "extension inconnue : choisissez .csv ou .wav");
  WriteSignalFileOrBeside(path, signal, *format);
}

void WriteSignalFileOrBeside(const std::string& path, const StoredSignal& signal,
                             SignalFormat format) {
  try {
    CheckWriteTarget(path);
  } catch (const SignalFileError& refused) {
    // The folder keeps its trailing '/' and is empty for a bare name, so the new name stays in the
    // same place.
    const std::string folder =
        path.rfind('/') == std::string::npos ? std::string() : path.substr(0, path.rfind('/') + 1);
    const std::string name = FileName(path);
    for (int n = 1; n <= 1000; ++n) {
      const std::string beside = folder + FittedName(name, "-" + std::to_string(n), true);
      struct stat taken {};
      // lstat does not follow links, so even a dangling link counts as taken.
      if (::lstat(beside.c_str(), &taken) == 0) continue;
      WriteSignalFile(beside, signal, format);
      // Thrown after a good write too, so the caller learns both the refusal and where the signal
      // went; a failure while writing beside propagates instead.
      throw WrittenElsewhere(
          std::string(refused.what()) + " ; le signal est gardé dans " + Quoted(beside), beside);
    }
    throw;
  }
  WriteSignalFile(path, signal, format);
}

void CheckSignalFileTarget(const std::string& path) {
  if (!FormatForPath(path)) Fail(path, "extension inconnue : choisissez .csv ou .wav");
  // Made and removed at once: the folder takes a new file.
  TemporaryFile probe(path);
}

StoredSignal ReadSignalFile(const std::string& path) {
  // InputFile is opened inside Sparing, so running out of memory while opening is reported as a
  // read failure too.
  return Sparing(path, "lecture", [&] {
    InputFile file(path);
    return ReadOpened(file);
  });
}

}  // namespace carvelo
