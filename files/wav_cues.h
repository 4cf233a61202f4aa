#pragma once

#include <sndfile.h>

#include <span>
#include <string>
#include <string_view>

#include "card/pacing_gaps.h"

// The gaps of a signal as a WAV's cue points, so that audio editors show each
// one where it is: a cue point at the sample after the gap, labelled with the
// periods lost ("3 périodes perdues") in the file's list of labels.
namespace carvelo {

// What the label of a gap's cue point says.
std::string GapCueLabel(const PacingGap& gap);

// Gives the file, before any sample is written, one cue point per gap and its
// label. Throws SignalFileError.
void SetGapCues(std::string_view path, SNDFILE* sound, std::span<const PacingGap> gaps);

}  // namespace carvelo
