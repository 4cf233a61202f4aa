#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A file's text a line at a time, read in blocks as the lines are asked for:
// a reader that has what it needs stops, and the rest of the file is never
// read. UTF-8 (its byte order mark dropped), or UTF-16 with or without its
// byte order mark, as spreadsheets export "Unicode text", turned into UTF-8.
namespace carvelo {

class TextLines {
 public:
  // The longest line taken: far more than any row of numbers needs, and
  // room for a settings line that lists every gap the report holds (10000
  // of them, up to 28 characters each).
  static constexpr std::size_t MaxLineLength = 1024 * 1024;

  // Reads `fd` from where it stands; `path` names the file in messages.
  TextLines(std::string_view path, int fd);

  // The next line, without its '\n' nor a '\r' before it; nothing at the end
  // of the file. The view lasts until the next call. Throws SignalFileError
  // for a line longer than MaxLineLength or a NUL character (not text).
  std::optional<std::string_view> Next();

  // Gives the line Next gave last once more at the next call. Only right
  // after Next.
  void Unread();

  // What was read past the line Next gave last, for a reader that goes
  // through many lines at a time, then moves past the whole lines it took
  // with Skip. Empty until Next reads more. The view lasts until the next
  // call of Next.
  std::string_view Buffered() const { return std::string_view(text_).substr(start_); }
  // Moves past `bytes` of Buffered, that many whole lines, each with its
  // '\n', and none with a NUL character.
  void Skip(std::size_t bytes, std::size_t lines) {
    start_ += bytes;
    line_ += lines;
  }

  // The number of the line Next gave last, from 1.
  std::size_t LineNumber() const { return line_; }

 private:
  enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be };

  std::optional<std::string_view> NextLine();
  // Appends one more block to text_; false at the end of the file.
  bool ReadBlock();
  void Decode(std::string_view bytes);
  void AppendUtf16(std::uint16_t unit);

  std::string path_;
  int fd_;
  Encoding encoding_ = Encoding::Unknown;
  std::string text_;
  std::string block_;
  std::size_t start_ = 0;
  std::size_t lastStart_ = 0;
  std::size_t line_ = 0;
  bool ended_ = false;
  // Where text_'s first NUL character is, if it has one.
  std::size_t nul_ = std::string::npos;
  // A UTF-16 byte or high surrogate waiting for the rest of its character.
  std::string pendingByte_;
  std::uint16_t highSurrogate_ = 0;
};

}  // namespace carvelo
