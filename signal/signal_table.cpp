#include "signal/signal_table.h"

namespace carvelo {

std::array<std::uint16_t, SampleCount + FirstSampleIndex> SignalTable{};
std::uint32_t SignalFrequency = 0;
std::optional<OperationReport> SignalReport;
std::string CardOrigin = "simulated sine:200:5";
std::string SignalOrigin;
std::string SignalAcquiredAt;
std::string SignalNotice;
std::uint8_t RangeCode = 0;

void TouchPages(WorkBuffer& buffer) {
  // 4 KiB, the smallest page of the machines the card fits in.
  constexpr std::size_t WordsPerPage = 4096 / sizeof(std::uint16_t);
  volatile std::uint16_t* const words = buffer.data();
  for (std::size_t i = 0; i < buffer.size(); i += WordsPerPage) words[i] = 0;
  words[buffer.size() - 1] = 0;
}

}  // namespace carvelo
