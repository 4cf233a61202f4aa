#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/input_file.h"
#include "signal/long_signal.h"

// Other tools' sounds of any length, as ForeignSignal makes a short one: a
// 12-bit ±10 V signal from the first channel, its full scale taken for ±10 V,
// with a notice that says so; all of it kept, none repeated.
namespace carvelo {

// The code of a value given as a part of full scale (-1 to 1, and beyond,
// clipped), rounded as ForeignSignal rounds it.
std::uint16_t ForeignCode(double value);

// "sa pleine échelle est prise pour ±10 V, en signal de 12 bits à 44100 Hz".
std::string FullScaleRemark(std::uint32_t frequency);
// "le son est tronqué : 1000 échantillons lisibles sur les 4000 annoncés".
std::string TruncatedRemark(std::uint64_t readable, std::uint64_t announced);

// A foreign signal's details: origin "imported NAME", the file's time, and
// the notice "« NAME » : " followed by the remarks.
LongSignalDetails ForeignDetails(const InputFile& file, std::uint32_t frequency,
                                 const std::vector<std::string>& remarks);

// Any sound libsndfile reads, read block by block through it; nothing (the
// file left with the caller) when libsndfile does not take the file. `head`:
// the file's first bytes. Throws SignalFileError for a sound it takes but
// cannot use.
std::unique_ptr<LongSignal> OpenLongSound(std::unique_ptr<InputFile>& file, std::string_view head);

}  // namespace carvelo
