#include "files/signal_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <utility>

#include "files/carvelo_csv.h"
#include "files/carvelo_wav.h"
#include "files/file_error.h"
#include "files/foreign_csv.h"
#include "files/foreign_sound.h"
#include "files/settings.h"
#include "files/sound_file.h"

namespace carvelo {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string ReadWhole(std::string_view path, int fd) {
  std::string text;
  std::array<char, 1 << 16> block{};
  for (;;) {
    const ssize_t count = ::read(fd, block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Fail(path, "lecture impossible : " + SystemReason(errno));
    if (count == 0) return text;
    text.append(block.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace

std::optional<SignalFormat> FormatForPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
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
  const int bits = CheckedBits(path, signal);
  if (*format == SignalFormat::Csv) {
    WriteCarveloCsv(path, signal);
  } else {
    WriteCarveloWav(path, signal, bits);
  }
}

StoredSignal ReadSignalFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    Fail(path, "lecture impossible : " + SystemReason(EISDIR));
  }
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) Fail(path, "lecture impossible : " + SystemReason(errno));
  if (::fstat(fd.Get(), &status) == 0 && status.st_size == 0) Fail(path, "le fichier est vide");

  SF_INFO info{};
  if (SoundFile sound{sf_open(path.c_str(), SFM_READ, &info)}) {
    return ReadSound(path, sound.get(), info);
  }
  std::string text = ReadWhole(path, fd.Get());
  if (text.empty()) Fail(path, "le fichier est vide");
  if (text.find('\0') != std::string::npos) {
    Fail(path, "format inconnu : ni un CSV ni un son que Carvelo sache lire");
  }
  std::string_view content = text;
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  if (IsCarveloCsv(content)) return ParseCarveloCsv(path, content);
  return ParseForeignCsv(path, content);
}

}  // namespace carvelo
