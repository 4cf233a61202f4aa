/*
 * Writes the start of Carvelo's CSV rows and checks, without parsing to floating point, whether a
 * row was written that way. TimeWriter finds how many fraction digits a sample time needs and how
 * many units of that precision one sample takes; Put formats from those integers and Match
 * compares against what Put would write. VoltsTexts precomputes each code's volts text with masks
 * for SameMasked. RowStarts keeps the last row's "index,time" and updates it digit by digit when
 * the next row follows, rebuilding it with Make otherwise.
 */
#include "files/written_rows.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace carvelo {
namespace {

// 10^0 to 10^9, indexed by digits_.
constexpr std::array<std::uint64_t, 10> Powers{
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};

}  // namespace

TimeWriter::TimeWriter(std::uint32_t frequency, char decimal)
    : frequency_(frequency), decimal_(decimal) {
  // The first power of ten that frequency divides fixes digits_ and scale_. For 8000 Hz that is
  // 10^6, giving 6 digits and 125 units a sample, so k = 3 is 375 units, "0.000375". With no such
  // power, scale_ stays 0.
  for (std::uint64_t power = 1; digits_ <= 9; power *= 10, ++digits_) {
    if (power % frequency == 0) {
      scale_ = power / frequency;
      return;
    }
  }
}

char* TimeWriter::Put(char* at, std::int64_t k) const {
  // Without an exact decimal, k / frequency is formatted as a double in to_chars's shortest fixed
  // form.
  if (scale_ == 0) {
    char* const start = at;
    at = std::to_chars(at, at + 48, static_cast<double>(k) / frequency_, std::chars_format::fixed)
             .ptr;
    std::replace(start, at, '.', decimal_);
    return at;
  }
  if (k < 0) *at++ = '-';
  const std::uint64_t units = static_cast<std::uint64_t>(k < 0 ? -k : k) * scale_;
  const std::uint64_t power = Powers[static_cast<std::size_t>(digits_)];
  at = std::to_chars(at, at + 24, units / power).ptr;
  std::uint64_t fraction = units % power;
  if (fraction == 0) return at;
  *at++ = decimal_;
  int width = digits_;
  // Trailing zeros are dropped and the remaining width padded with leading zeros. With 6 digits,
  // 500000 becomes "5" and 375 becomes "000375".
  while (fraction % 10 == 0) {
    fraction /= 10;
    --width;
  }
  char digits[24];
  char* const end = std::to_chars(digits, digits + sizeof digits, fraction).ptr;
  for (int zeros = width - static_cast<int>(end - digits); zeros > 0; --zeros) *at++ = '0';
  return std::copy(digits, end, at);
}

const char* TimeWriter::Match(const char* at, std::int64_t k, char separator) const {
  if (scale_ == 0) {
    char written[48];
    const std::size_t size = static_cast<std::size_t>(Put(written, k) - written);
    // The row's '\n' stops the comparison before the end of its text.
    const auto differ = std::mismatch(written, written + size, at);
    // The comparison must cover all of Put's text and be followed by the separator.
    return differ.first == written + size && at[size] == separator ? at + size : nullptr;
  }
  // Read back as a count of 10^-digits_ s, in the one form Put writes: no
  // leading zero, no trailing zero after the mark, no mark without a digit
  // after it, no "-0".
  const bool negative = *at == '-';
  if (negative != (k < 0)) return nullptr;
  at += negative;
  std::uint64_t whole = 0;
  const char* const wholeStart = at;
  at = TakeDigits(at, 9, whole);
  // A whole part such as "05" is rejected, since Put writes none.
  if (at == nullptr || (*wholeStart == '0' && at - wholeStart > 1)) return nullptr;
  std::uint64_t units = whole * Powers[static_cast<std::size_t>(digits_)];
  if (*at == decimal_) {
    std::uint64_t fraction = 0;
    const char* const fractionStart = ++at;
    at = TakeDigits(at, digits_, fraction);
    // A fraction ending in 0 or left empty after the mark is never Put's form.
    if (at == nullptr || at[-1] == '0') return nullptr;
    // A short fraction is scaled by the missing digits: ".5" with 6 digits is 5 × 10^5 units.
    units += fraction * Powers[static_cast<std::size_t>(digits_ - (at - fractionStart))];
  }
  if (*at != separator) return nullptr;
  return units == static_cast<std::uint64_t>(k < 0 ? -k : k) * scale_ ? at : nullptr;
}

VoltsTexts::VoltsTexts(const SignalScale& scale, char decimal)
    : texts_(std::size_t{scale.TopCode()} + 1) {
  for (std::size_t code = 0; code < texts_.size(); ++code) {
    Text& text = texts_[code];
    char* const end =
        std::to_chars(text.text.data(), text.text.data() + text.text.size(),
                      scale.Volts(static_cast<std::uint16_t>(code)), std::chars_format::fixed)
            .ptr;
    std::replace(text.text.data(), end, '.', decimal);
    text.size = static_cast<std::size_t>(end - text.text.data());
    // Texts are at most 16 bytes, so two mask words cover them.
    text.mask = {MasksOf[text.size][0], MasksOf[text.size][1]};
  }
}

RowStarts::RowStarts(const TimeWriter& times, char separator)
    : times_(times), separator_(separator) {
  // The step's digits are stored lowest first: 125 gives 5, 2, 1 and a length of 3.
  for (std::uint64_t step = times.Scale(); step != 0; step /= 10) {
    stepDigits_[stepLength_++] = static_cast<int>(step % 10);
  }
}

void RowStarts::Make(std::uint64_t n, std::int64_t fromOrigin) {
  // Filling with '0' lets the fraction be copied right-aligned over zeros, and leaves zeros after
  // the text for StepTime to carry into.
  text_.fill('0');
  char* at = std::to_chars(text_.data(), text_.data() + 24, n).ptr;
  indexEnd_ = static_cast<std::size_t>(at - text_.data());
  *at++ = separator_;
  if (fromOrigin < 0) *at++ = '-';
  wholeStart_ = static_cast<std::size_t>(at - text_.data());
  const std::uint64_t units =
      static_cast<std::uint64_t>(fromOrigin < 0 ? -fromOrigin : fromOrigin) * times_.Scale();
  const std::uint64_t power = Powers[static_cast<std::size_t>(times_.Digits())];
  at = std::to_chars(at, text_.data() + 48, units / power).ptr;
  wholeEnd_ = static_cast<std::size_t>(at - text_.data());
  fractionEnd_ = wholeEnd_;
  if (times_.Digits() > 0) {
    *at = times_.Decimal();
    // All Digits() places are reserved even when the fraction is short. Measure later trims the
    // trailing zeros.
    fractionEnd_ = wholeEnd_ + 1 + static_cast<std::size_t>(times_.Digits());
    // The fraction's digits, right-aligned over the zeros.
    char digits[24];
    char* const end = std::to_chars(digits, digits + sizeof digits, units % power).ptr;
    std::copy(digits, end, text_.data() + fractionEnd_ - (end - digits));
  }
  Measure();
}

bool RowStarts::StepTime(std::int64_t fromOrigin) {
  // Only moving away from the origin after it, or towards it before it.
  if (fromOrigin <= fromOrigin_ || (fromOrigin_ < 0) != (fromOrigin < 0) || times_.Scale() == 0) {
    return false;
  }
  const bool adding = fromOrigin >= 0;
  // Most often one sample's step, whose digits are known; after a gap, more.
  const int* digits = stepDigits_.data();
  std::size_t length = stepLength_;
  std::array<int, 20> gapDigits;
  // After a gap the step is (periods × Scale()), split into at most 20 digits.
  if (fromOrigin - fromOrigin_ != 1) {
    length = 0;
    for (std::uint64_t step = static_cast<std::uint64_t>(fromOrigin - fromOrigin_) * times_.Scale();
         step != 0; step /= 10) {
      if (length == gapDigits.size()) return false;
      gapDigits[length++] = static_cast<int>(step % 10);
    }
    digits = gapDigits.data();
  }
  // Without a fraction, mark is text_.size(), a place the walk never reaches.
  const std::size_t mark = times_.Digits() > 0 ? wholeEnd_ : text_.size();
  std::size_t i = fractionEnd_;
  int carry = 0;
  // Adds or subtracts the step from the last fraction digit leftward, skipping the mark and
  // carrying as it goes. With 6 digits, "0.000875" + 125 gives "0.001000", which Measure trims to
  // "0.001".
  for (std::size_t j = 0; j < length || carry != 0; ++j) {
    // A carry into a new leading digit would widen the whole part, so the start is rebuilt.
    if (i == wholeStart_) return false;
    if (--i == mark) --i;
    const int change = (j < length ? digits[j] : 0) + carry;
    int digit = text_[i] - '0' + (adding ? change : -change);
    carry = digit >= 10 || digit < 0;
    digit += carry == 0 ? 0 : (adding ? -10 : 10);
    text_[i] = static_cast<char>('0' + digit);
  }
  // A whole part that lost its first digit: everything moves.
  if (!adding && text_[wholeStart_] == '0' && wholeEnd_ - wholeStart_ > 1) return false;
  Measure();
  return true;
}

void RowStarts::Measure() {
  // Trailing fraction zeros are cut, and the mark too when nothing follows it: "1.000000" becomes
  // "1".
  length_ = fractionEnd_;
  while (length_ > wholeEnd_ + 1 && text_[length_ - 1] == '0') --length_;
  if (length_ == wholeEnd_ + 1) length_ = wholeEnd_;
}

}  // namespace carvelo
