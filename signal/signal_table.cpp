/*
 * Holds the one stored signal and its details, copies them out or in whole, and maps a work
 * buffer's pages before use.
 */
#include "signal/signal_table.h"

#include <algorithm>

namespace carvelo {

std::array<std::uint16_t, SampleCount + FirstSampleIndex> SignalTable{};
SignalDetails SignalInfo;
std::string CardOrigin = "simulated sine:200:5";
std::uint8_t RangeCode = 0;

StoredSignal CurrentSignal() {
  StoredSignal signal;
  // Assigning through the base reference copies only the details, leaving the table to the next
  // line.
  static_cast<SignalDetails&>(signal) = SignalInfo;
  signal.table.assign(SignalTable.begin(), SignalTable.end());
  return signal;
}

void ReplaceSignal(const StoredSignal& signal) {
  // Copies SignalTable.size() words, so the given table must hold at least that many.
  std::copy_n(signal.table.begin(), SignalTable.size(), SignalTable.begin());
  SignalInfo = signal;
}

void TouchPages(WorkBuffer& buffer) {
  // 4 KiB, the smallest page of the machines the card fits in.
  constexpr std::size_t WordsPerPage = 4096 / sizeof(std::uint16_t);
  volatile std::uint16_t* const words = buffer.data();
  for (std::size_t i = 0; i < buffer.size(); i += WordsPerPage) words[i] = 0;
  // Touches the last word too, since the page stride can stop short of the buffer's last page.
  words[buffer.size() - 1] = 0;
}

}  // namespace carvelo
