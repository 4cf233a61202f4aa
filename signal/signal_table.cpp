#include "signal/signal_table.h"

namespace carvelo {

std::array<std::uint16_t, SampleCount + FirstSampleIndex> SignalTable{};
std::uint32_t SignalFrequency = 0;
std::optional<OperationReport> SignalReport;
std::uint8_t RangeCode = 0;

}  // namespace carvelo
