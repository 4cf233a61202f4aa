#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "signal/signal_scale.h"

// The pieces of a row as Carvelo's CSVs write them, "index,time,code,volts",
// with the file's separator and decimal mark; and, for a reader, whether a
// row is written so, told without reading its numbers.
namespace carvelo {

// A run of one to `most` decimal digits at `at`, a character that is not
// one coming after it before the end of the text (a row's '\n'): the place
// after the run, its value in `value`; null for none or more.
inline const char* TakeDigits(const char* at, int most, std::uint64_t& value) {
  const char* const start = at;
  std::uint64_t digits = 0;
  for (unsigned digit; (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) < 10; ++at) {
    digits = digits * 10 + digit;
  }
  value = digits;
  return at == start || at - start > most ? nullptr : at;
}

// Whether the first bytes of `at` are those of `own`, as `mask` keeps them:
// whole words compared, no call and no branch on the length.
template <std::size_t Words>
bool SameMasked(const char* at, const char* own, const std::array<std::uint64_t, Words>& mask) {
  std::array<std::uint64_t, Words> read;
  std::array<std::uint64_t, Words> expected;
  std::memcpy(read.data(), at, sizeof read);
  std::memcpy(expected.data(), own, sizeof expected);
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < Words; ++i) differ |= (read[i] ^ expected[i]) & mask[i];
  return differ == 0;
}

// The masks that keep the first n bytes of four words, for each n.
using WordMasks = std::array<std::uint64_t, 4>;
inline constexpr std::array<WordMasks, 33> MasksOf = [] {
  std::array<WordMasks, 33> masks{};
  for (std::size_t bytes = 0; bytes < masks.size(); ++bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
      masks[bytes][i / 8] |= std::uint64_t{0xFF} << (8 * (i % 8));
    }
  }
  return masks;
}();

// The time of sample k at `frequency`, counted in samples from the time
// origin (negative before it), as to_chars writes k / frequency in its
// shortest fixed form, with `decimal` as its mark. For a frequency that
// divides a power of ten (all five the card offers) k / f is a short exact
// decimal, which is that shortest form: it is made from integers, digit by
// digit, in units of 10^-Digits() s, Scale() of them a sample.
class TimeWriter {
 public:
  TimeWriter(std::uint32_t frequency, char decimal);
  // Writes at `at`, at most 48 characters; returns the end.
  char* Put(char* at, std::int64_t k) const;
  // Where `separator` follows the text Put writes for k at `at`; null when
  // something else stands there. A '\n' follows in the text.
  const char* Match(const char* at, std::int64_t k, char separator) const;

  // 0 for a frequency that divides no power of ten up to 10^9.
  std::uint64_t Scale() const { return scale_; }
  int Digits() const { return digits_; }
  char Decimal() const { return decimal_; }

 private:
  std::uint32_t frequency_;
  char decimal_;
  std::uint64_t scale_ = 0;
  int digits_ = 0;
};

// Each code's volts as written, as few digits as give the value back: at
// most 16 characters ("-1.2493896484375", one step above -1.25 V at 12 bits).
class VoltsTexts {
 public:
  VoltsTexts(const SignalScale& scale, char decimal);
  std::string_view Of(std::uint16_t code) const {
    return {texts_[code].text.data(), texts_[code].size};
  }
  // Whether the text at `at`, up to `end`, starts with the volts of `code`.
  bool At(std::uint16_t code, const char* at, const char* end) const;

 private:
  struct Text {
    std::array<char, 16> text{};
    std::array<std::uint64_t, 2> mask{};
    std::size_t size = 0;
  };
  std::vector<Text> texts_;
};

inline bool VoltsTexts::At(std::uint16_t code, const char* at, const char* end) const {
  const Text& text = texts_[code];
  const auto room = static_cast<std::size_t>(end - at);
  if (room < text.text.size()) {
    return room >= text.size && std::memcmp(at, text.text.data(), text.size) == 0;
  }
  return SameMasked(at, text.text.data(), text.mask);
}

// The text that starts row n as written, "n<separator>time", made from the
// row before's when n follows it: from one row to the next the index moves
// by one and the time by a step, a digit or two each. For times written
// from integers (TimeWriter::Scale() not 0).
class RowStarts {
 public:
  RowStarts(const TimeWriter& times, char separator);

  // Row n, at `fromOrigin` periods from the time origin.
  void MoveTo(std::uint64_t n, std::int64_t fromOrigin) {
    if (!(made_ && n == n_ + 1 && NextIndex() && StepTime(fromOrigin))) Make(n, fromOrigin);
    n_ = n;
    fromOrigin_ = fromOrigin;
    made_ = true;
  }
  // Where the separator after the time stands in the text at `at`, if it
  // starts with row n's start; null otherwise. Reads 33 bytes from `at`.
  const char* After(const char* at) const {
    if (length_ >= MasksOf.size() || !SameMasked(at, text_.data(), MasksOf[length_]) ||
        at[length_] != separator_) {
      return nullptr;
    }
    return at + length_;
  }

  static constexpr std::size_t Readable = 33;

 private:
  void Make(std::uint64_t n, std::int64_t fromOrigin);
  bool NextIndex() {
    for (std::size_t i = indexEnd_; i-- > 0;) {
      if (text_[i] != '9') {
        ++text_[i];
        return true;
      }
      text_[i] = '0';
    }
    // One digit more: everything moves.
    return false;
  }
  bool StepTime(std::int64_t fromOrigin);
  // The start's length, the fraction's trailing zeros (and the mark,
  // without a fraction) left out.
  void Measure();

  const TimeWriter& times_;
  char separator_;
  // The digits of one sample's step, the last first.
  std::array<int, 20> stepDigits_{};
  std::size_t stepLength_ = 0;
  bool made_ = false;
  std::uint64_t n_ = 0;
  std::int64_t fromOrigin_ = 0;
  // The index, the separator, a '-' before the origin, the whole seconds,
  // and the mark with all Digits() of the fraction; zeros after.
  std::array<char, 64> text_{};
  std::size_t indexEnd_ = 0;
  std::size_t wholeStart_ = 0;
  std::size_t wholeEnd_ = 0;
  std::size_t fractionEnd_ = 0;
  std::size_t length_ = 0;
};

}  // namespace carvelo
