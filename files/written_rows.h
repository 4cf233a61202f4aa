#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
const char* TakeDigits(const char* at, int most, std::uint64_t& value);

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

// The text that starts row n as written, "n<separator>time", made from the
// row before's when n follows it: from one row to the next the index moves
// by one and the time by a step, a digit or two each. For times written
// from integers (TimeWriter::Scale() not 0).
class RowStarts {
 public:
  RowStarts(const TimeWriter& times, char separator);

  // Row n, at `fromOrigin` periods from the time origin.
  void MoveTo(std::uint64_t n, std::int64_t fromOrigin);
  // Where the separator after the time stands in the text at `at`, if it
  // starts with row n's start; null otherwise. Reads 33 bytes from `at`.
  const char* After(const char* at) const;

  static constexpr std::size_t Readable = 33;

 private:
  void Make(std::uint64_t n, std::int64_t fromOrigin);
  bool NextIndex();
  bool StepTime(std::int64_t fromOrigin);
  // The start's length, the fraction's trailing zeros (and the mark,
  // without a fraction) left out.
  void Measure();

  const TimeWriter& times_;
  char separator_;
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
