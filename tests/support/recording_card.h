#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace carvelo {

// A card for tests: it logs every access in order and answers each read port
// from a repeating cycle of values (0 for a port with none). Its clock moves
// by 1 µs per access, so a wait on a silent card gives up after about a
// million reads instead of a real second.
class RecordingCard {
 public:
  struct Access {
    enum class Kind : std::uint8_t { Write, Read };
    Kind kind;
    std::uint8_t width;
    std::uint16_t port;
    std::uint16_t value;
    bool operator==(const Access&) const = default;
  };

  static constexpr Access WriteByte(std::uint16_t port, std::uint8_t value) {
    return {Access::Kind::Write, 8, port, value};
  }
  static constexpr Access WriteWord(std::uint16_t port, std::uint16_t value) {
    return {Access::Kind::Write, 16, port, value};
  }
  static constexpr Access ReadByte(std::uint16_t port, std::uint8_t value) {
    return {Access::Kind::Read, 8, port, value};
  }
  static constexpr Access ReadWord(std::uint16_t port, std::uint16_t value) {
    return {Access::Kind::Read, 16, port, value};
  }

  void WritePortByte(std::uint16_t port, std::uint8_t value) { Log(WriteByte(port, value)); }
  void WritePortWord(std::uint16_t port, std::uint16_t value) { Log(WriteWord(port, value)); }
  std::uint8_t ReadPortByte(std::uint16_t port) {
    const auto value = static_cast<std::uint8_t>(Answer(port));
    Log(ReadByte(port, value));
    return value;
  }
  std::uint16_t ReadPortWord(std::uint16_t port) {
    const std::uint16_t value = Answer(port);
    Log(ReadWord(port, value));
    return value;
  }

  std::chrono::nanoseconds Now() const { return std::chrono::microseconds(log_.size()); }

  // Reads of `port` return these values in turn, over and over.
  void AnswerCycle(std::uint16_t port, std::vector<std::uint16_t> values) {
    answers_[port] = Cycle{std::move(values), 0};
  }

  const std::vector<Access>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  struct Cycle {
    std::vector<std::uint16_t> values;
    std::size_t next;
  };

  void Log(const Access& access) { log_.push_back(access); }
  std::uint16_t Answer(std::uint16_t port) {
    const auto found = answers_.find(port);
    if (found == answers_.end() || found->second.values.empty()) return 0;
    Cycle& cycle = found->second;
    const std::uint16_t value = cycle.values[cycle.next];
    cycle.next = (cycle.next + 1) % cycle.values.size();
    return value;
  }

  std::vector<Access> log_;
  std::map<std::uint16_t, Cycle> answers_;
};

}  // namespace carvelo
