#pragma once

#include <string>

// What a Carvelo killed during a save leaves: "NAME.csv.partiel-PID-N" or
// "NAME.wav.partiel-PID-N", the temporary file of a write that never ended.
namespace carvelo {

// Removes, from `folder`, the temporary signal files of processes that no
// longer exist. Those of running processes, this one included, stay.
void RemoveDeadProcessLeftovers(const std::string& folder);

}  // namespace carvelo
