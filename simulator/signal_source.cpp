/*
 * Computes the simulated input's voltage at a time, describes the source in French, and reads one
 * from text of colon-separated fields. ParseSignalSource splits the text, picks the kind from the
 * first field, checks how many numbers that kind allows, parses each with a decimal comma or
 * point, then fills the fields and checks each against its limits, giving the first reason for
 * refusal through `why`.
 */
#include "simulator/signal_source.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

namespace carvelo {

double SignalSource::VoltsAt(double seconds) const {
  double cycles = frequencyHz * seconds;
  // The place within the current cycle, from 0 up to but not including 1, for negative times too
  // since floor rounds down.
  const double phase = cycles - std::floor(cycles);
  double wave = 0.0;
  switch (kind) {
    case Kind::Sine:
      wave = std::sin(2.0 * std::numbers::pi * phase);
      break;
    case Kind::Square:
      wave = phase < 0.5 ? 1.0 : -1.0;
      break;
    case Kind::Triangle:
      // -1 at the start of a cycle, +1 half-way.
      wave = 1.0 - 4.0 * std::abs(phase - 0.5);
      break;
    case Kind::Constant:
      // Frequency and amplitude play no part.
      return offsetVolts;
    case Kind::Pulse: {
      // Time since the current period began: a period of 1 s and a width of 0.2 s give, at 2.3 s,
      // a remainder of 0.3, so 0 V; the offset is not added.
      const double sincePeriod = seconds - std::floor(seconds / periodSeconds) * periodSeconds;
      return sincePeriod < widthSeconds ? amplitudeVolts : 0.0;
    }
  }
  return offsetVolts + amplitudeVolts * wave;
}

namespace {

// The stream's default format, six significant digits, with the point turned into a comma.
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  std::string result = text.str();
  for (char& c : result) {
    if (c == '.') c = ',';
  }
  return result;
}

// A decimal comma reads as a point: "2,5" as "2.5".
std::optional<double> ParseNumber(std::string_view text) {
  // One comma is allowed only with no other comma or point after it and no point anywhere: "2,5"
  // reads, "1.2,5" and "2,5,1" do not; text without a comma goes to from_chars as it is, which
  // refuses a leading '+'.
  std::string point(text);
  const std::size_t comma = point.find(',');
  if (comma != std::string::npos) {
    if (point.find_first_of(",.", comma + 1) != std::string::npos ||
        point.find('.') != std::string::npos) {
      return std::nullopt;
    }
    point[comma] = '.';
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(point.data(), point.data() + point.size(), value);
  if (point.empty() || error != std::errc() || end != point.data() + point.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<SignalSource> Refuse(std::string* why, std::string reason) {
  // `why` may be null; the reason is then dropped.
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::string SignalSource::Describe() const {
  if (kind == Kind::Constant) return "tension continue de " + Number(offsetVolts) + " V";
  if (kind == Kind::Pulse) {
    return "impulsion de " + Number(amplitudeVolts) + " V pendant " + Number(widthSeconds) +
           " s toutes les " + Number(periodSeconds) + " s";
  }
  const char* name = kind == Kind::Sine ? "sinus" : kind == Kind::Square ? "carré" : "triangle";
  std::string text =
      std::string(name) + " " + Number(frequencyHz) + " Hz, " + Number(amplitudeVolts) + " V crête";
  if (offsetVolts != 0.0) text += ", décalage " + Number(offsetVolts) + " V";
  return text;
}

std::optional<SignalSource> ParseSignalSource(std::string_view text, std::string* why) {
  std::vector<std::string_view> fields;
  // Always yields at least one field, so front() below has one: "sine::2" gives "sine", "" and
  // "2", and the empty middle field is refused later.
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }

  SignalSource source;
  const std::string_view kind = fields.front();
  if (kind == "sine") {
    source.kind = SignalSource::Kind::Sine;
  } else if (kind == "square") {
    source.kind = SignalSource::Kind::Square;
  } else if (kind == "triangle") {
    source.kind = SignalSource::Kind::Triangle;
  } else if (kind == "constant") {
    source.kind = SignalSource::Kind::Constant;
    source.amplitudeVolts = 0.0;
  } else if (kind == "impulsion") {
    source.kind = SignalSource::Kind::Pulse;
  } else if (kind.empty()) {
    return Refuse(why, "il manque le type : sine, square, triangle, constant ou impulsion");
  } else {
    return Refuse(why, "type « " + std::string(kind) +
                           " » inconnu ; les types sont sine, square, triangle, constant et "
                           "impulsion");
  }

  const bool constant = source.kind == SignalSource::Kind::Constant;
  // A constant takes its voltage at most; "constant" alone keeps the default offset.
  if (constant && fields.size() > 2) {
    return Refuse(why, "constant ne prend qu'un nombre, sa tension (constant:2.5)");
  }
  const bool pulse = source.kind == SignalSource::Kind::Pulse;
  if (pulse && (fields.size() < 2 || fields.size() > 4)) {
    return Refuse(why, "la forme est impulsion:PÉRIODE_S[:LARGEUR_S[:NIVEAU_V]]");
  }
  // A wave takes up to three numbers: frequency, amplitude, offset.
  if (fields.size() > 4) {
    return Refuse(why,
                  "trop de champs ; la forme est TYPE[:FRÉQUENCE_HZ[:AMPLITUDE_V[:DÉCALAGE_V]]]");
  }

  std::vector<double> numbers;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const std::optional<double> number = ParseNumber(fields[i]);
    if (!number) {
      return Refuse(why, fields[i].empty()
                             ? std::string("un champ est vide")
                             : "« " + std::string(fields[i]) +
                                   " » n'est pas un nombre décimal fini (2,5 ou 2.5)");
    }
    numbers.push_back(*number);
  }

  const std::string volts = Number(MaxSignalVolts);
  if (constant) {
    // + 0.0 turns a -0 into 0.
    if (!numbers.empty()) source.offsetVolts = numbers.front() + 0.0;
    if (std::abs(source.offsetVolts) > MaxSignalVolts) {
      return Refuse(why, "la tension doit être comprise entre -" + volts + " et " + volts + " V");
    }
    return source;
  }
  if (pulse) {
    // Present, as a pulse has two to four fields.
    source.periodSeconds = numbers[0];
    if (numbers.size() > 1) source.widthSeconds = numbers[1];
    // -0 is 0 here: no sign of its own.
    if (numbers.size() > 2) source.amplitudeVolts = numbers[2] + 0.0;
    if (!(source.periodSeconds >= MinPulsePeriodSeconds &&
          source.periodSeconds <= MaxPulsePeriodSeconds)) {
      return Refuse(why, "la période doit être comprise entre " + Number(MinPulsePeriodSeconds) +
                             " et " + Number(MaxPulsePeriodSeconds) + " s");
    }
    // Strictly between 0 and the period, so each period has both a high and a low part.
    if (!(source.widthSeconds > 0.0 && source.widthSeconds < source.periodSeconds)) {
      return Refuse(why, "la largeur doit être plus grande que 0 et plus petite que la période");
    }
    if (std::abs(source.amplitudeVolts) > MaxSignalVolts) {
      return Refuse(why, "le niveau doit être compris entre -" + volts + " et " + volts + " V");
    }
    return source;
  }
  // Numbers left out keep the struct's defaults.
  if (numbers.size() > 0) source.frequencyHz = numbers[0];
  if (numbers.size() > 1) source.amplitudeVolts = numbers[1];
  // -0 is 0 here: no sign of its own.
  if (numbers.size() > 2) source.offsetVolts = numbers[2] + 0.0;
  if (!(source.frequencyHz >= MinSignalFrequencyHz && source.frequencyHz <= MaxSignalFrequencyHz)) {
    return Refuse(why, "la fréquence doit être comprise entre " + Number(MinSignalFrequencyHz) +
                           " et " + Number(MaxSignalFrequencyHz) + " Hz");
  }
  // signbit also refuses -0: "sine:50:-0" fails here, as the amplitude gets no + 0.0.
  if (std::signbit(source.amplitudeVolts) || source.amplitudeVolts > MaxSignalVolts) {
    return Refuse(why, "l'amplitude doit être comprise entre 0 et " + volts + " V");
  }
  if (std::abs(source.offsetVolts) > MaxSignalVolts) {
    return Refuse(why, "le décalage doit être compris entre -" + volts + " et " + volts + " V");
  }
  return source;
}

}  // namespace carvelo
