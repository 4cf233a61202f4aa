#pragma once

#include <concepts>
#include <cstdint>

namespace carvelo {

// The four bus accesses the program makes. Each is exactly one I/O cycle of the
// stated width: a word access is a single 16-bit cycle, never two byte cycles.
template <class Card>
concept PortAccess = requires(Card& card, std::uint16_t port, std::uint8_t byte,
                              std::uint16_t word) {
  { card.WritePortByte(port, byte) } -> std::same_as<void>;
  { card.WritePortWord(port, word) } -> std::same_as<void>;
  { card.ReadPortByte(port) } -> std::same_as<std::uint8_t>;
  { card.ReadPortWord(port) } -> std::same_as<std::uint16_t>;
};

}  // namespace carvelo
