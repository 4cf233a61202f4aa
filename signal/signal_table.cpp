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

}  // namespace carvelo
