/*
 * Gives a descriptor's text line by line, reading more only when a line is not yet whole. NextLine
 * looks for '\n' in text_ from start_; when there is none, it moves the unread tail to the front
 * and has ReadBlock append one more block. UTF-8 blocks go straight into text_, while the first
 * block passes through block_ so that its start can set the encoding. UTF-16 goes through Decode
 * and AppendUtf16, which keep a split byte pair or surrogate for the next block. nul_ keeps the
 * first NUL seen, so that Next refuses any line reaching it.
 */
#include "files/text_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "files/file_error.h"

namespace carvelo {
namespace {

constexpr std::size_t BlockSize = 64 * 1024;

void AppendUtf8(std::string& text, std::uint32_t point) {
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    // E.g. U+00E9 takes this branch: C3 A9.
    text += static_cast<char>(0xC0 | (point >> 6));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    text += static_cast<char>(0xE0 | (point >> 12));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (point >> 18));
    text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// UTF-16 without its byte order mark, as some spreadsheets export "Unicode
// text": in the first units, one byte of each pair is zero for at least
// half of them (a character of the first 256), the other never. UTF-8 text
// has no zero byte at all.
std::optional<bool> LittleEndianUtf16(std::string_view bytes) {
  // At most 4096 bytes, 2048 pairs, are counted; an odd last byte is left out.
  const std::size_t pairs = std::min<std::size_t>(bytes.size(), 4096) / 2;
  std::size_t zeroFirst = 0;
  std::size_t zeroSecond = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    zeroFirst += bytes[2 * i] == '\0';
    zeroSecond += bytes[2 * i + 1] == '\0';
  }
  if (pairs == 0) return {};
  // "a\0b\0" has no zero first byte and two zero second bytes out of two pairs: little-endian.
  if (zeroFirst == 0 && zeroSecond * 2 >= pairs) return true;
  if (zeroSecond == 0 && zeroFirst * 2 >= pairs) return false;
  return {};
}

constexpr std::string_view NotText = "format inconnu : ni un CSV ni un son que Carvelo sache lire";

}  // namespace

TextLines::TextLines(std::string_view path, int fd) : path_(path), fd_(fd) {}

std::optional<std::string_view> TextLines::Next() {
  std::optional<std::string_view> line = NextLine();
  // Text has no NUL: only what is given is looked at, not what follows.
  if (line && nul_ < static_cast<std::size_t>(line->data() + line->size() - text_.data())) {
    Fail(path_, std::string(NotText));
  }
  return line;
}

std::optional<std::string_view> TextLines::NextLine() {
  std::size_t searched = start_;
  for (;;) {
    // After a refill, searched starts at the newly read bytes, so the line's start is not scanned
    // again.
    const std::size_t end = text_.find('\n', searched);
    if (end != std::string::npos) {
      lastStart_ = start_;
      std::string_view line(text_.data() + start_, end - start_);
      start_ = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_;
      return line;
    }
    if (text_.size() - start_ > MaxLineLength) {
      // With a NUL read, the file is said not to be text rather than to have a long line.
      if (nul_ != std::string::npos) Fail(path_, std::string(NotText));
      FailAtLine(path_, line_ + 1,
                 "ligne de plus de " + std::to_string(MaxLineLength) +
                     " caractères : ni un CSV ni un son que Carvelo sache lire");
    }
    if (ended_) break;
    // The line so far moves to the front; what follows comes after it.
    text_.erase(0, start_);
    // nul_ lies at or after start_, because a line holding it fails in Next and Skip must not pass
    // one; so it shifts with the erase.
    if (nul_ != std::string::npos) nul_ -= start_;
    start_ = 0;
    searched = text_.size();
    ended_ = !ReadBlock();
  }
  // A file ending in '\n' thus gives no last empty line.
  if (start_ == text_.size()) return {};
  lastStart_ = start_;
  std::string_view line(text_.data() + start_, text_.size() - start_);
  start_ = text_.size();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++line_;
  return line;
}

void TextLines::Unread() {
  // lastStart_ is set by each line returned, so only one step back is possible.
  start_ = lastStart_;
  --line_;
}

bool TextLines::ReadBlock() {
  // UTF-8 goes straight where the lines are read from; the first block, to
  // tell the encoding, and UTF-16, to be decoded, go aside.
  const bool inPlace = encoding_ == Encoding::Utf8;
  std::string& target = inPlace ? text_ : block_;
  const std::size_t before = text_.size();
  const std::size_t at = inPlace ? before : 0;
  target.resize(at + BlockSize);
  ssize_t count;
  do {
    count = ::read(fd_, target.data() + at, BlockSize);
  } while (count < 0 && errno == EINTR);
  // The buffer is shrunk to what was read, also on an error, before Fail.
  target.resize(at + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
  if (count < 0) Fail(path_, "lecture impossible : " + SystemReason(errno));
  if (count == 0) {
    // A dangling UTF-16 byte or an unpaired high surrogate at the end becomes U+FFFD.
    if (!pendingByte_.empty() || highSurrogate_ != 0) AppendUtf8(text_, 0xFFFD);
    return false;
  }
  if (!inPlace) {
    std::string_view bytes(block_);
    if (encoding_ == Encoding::Unknown) {
      // Set before the checks, so that UTF-8, with or without its mark, has its later blocks read
      // in place.
      encoding_ = Encoding::Utf8;
      if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
      } else if (bytes.starts_with("\xFF\xFE")) {
        encoding_ = Encoding::Utf16Le;
        bytes.remove_prefix(2);
      } else if (bytes.starts_with("\xFE\xFF")) {
        encoding_ = Encoding::Utf16Be;
        bytes.remove_prefix(2);
      } else if (const std::optional<bool> little = LittleEndianUtf16(bytes)) {
        encoding_ = *little ? Encoding::Utf16Le : Encoding::Utf16Be;
      }
    }
    Decode(bytes);
  }
  if (nul_ == std::string::npos) {
    // Only the bytes this block added are searched, and only until a first NUL is found.
    const void* nul = std::memchr(text_.data() + before, '\0', text_.size() - before);
    if (nul != nullptr)
      nul_ = static_cast<std::size_t>(static_cast<const char*>(nul) - text_.data());
  }
  return true;
}

void TextLines::Decode(std::string_view bytes) {
  if (encoding_ == Encoding::Utf8) {
    text_.append(bytes);
  } else {
    text_.reserve(text_.size() + bytes.size() / 2);
    std::size_t at = 0;
    // A byte left by the last block is completed with this block's first one.
    if (!pendingByte_.empty() && !bytes.empty()) {
      pendingByte_ += bytes[0];
      at = 1;
    }
    const auto unit = [this](char first, char second) {
      const auto a = static_cast<unsigned char>(first);
      const auto b = static_cast<unsigned char>(second);
      return static_cast<std::uint16_t>(encoding_ == Encoding::Utf16Le ? a | b << 8 : a << 8 | b);
    };
    if (pendingByte_.size() == 2) {
      AppendUtf16(unit(pendingByte_[0], pendingByte_[1]));
      pendingByte_.clear();
    }
    for (; at + 1 < bytes.size(); at += 2) AppendUtf16(unit(bytes[at], bytes[at + 1]));
    if (at < bytes.size()) pendingByte_ = bytes.substr(at);
  }
}

void TextLines::AppendUtf16(std::uint16_t unit) {
  if (highSurrogate_ != 0) {
    const std::uint16_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(text_, 0x10000 + ((high - 0xD800u) << 10) + (unit - 0xDC00u));
      return;
    }
    // A high surrogate not followed by a low one becomes U+FFFD, and the unit is then taken on its
    // own.
    AppendUtf8(text_, 0xFFFD);
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    // This is a low surrogate with no high one before it.
    AppendUtf8(text_, 0xFFFD);
  } else {
    AppendUtf8(text_, unit);
  }
}

}  // namespace carvelo
