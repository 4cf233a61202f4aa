#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "card/pacing_gaps.h"

// The gaps of a signal as a WAV's cue points, so that audio editors show each
// one where it is: a cue point at the sample after the gap, labelled with the
// periods lost ("3 périodes perdues") in the file's list of labels.
namespace carvelo {

// libsndfile 1.2 reads back at most 2500 cue points placed after the samples
// (and gives none beyond); fewer leave room for its other versions.
inline constexpr std::size_t MostCuePoints = 2000;

// What the label of a gap's cue point says.
std::string GapCueLabel(const PacingGap& gap);

// The gaps that have a cue point: all of them up to MostCuePoints, otherwise
// the longest (the earlier of two as long), in order of place.
std::vector<PacingGap> CuedGaps(std::span<const PacingGap> gaps);

// The "cue " chunk and the "LIST" chunk of type "adtl" that labels its
// points, one "labl" each (its size 4 + the text + its NUL, the pad byte
// outside it), for the gaps CuedGaps keeps; nothing for no gaps.
std::string GapCueChunks(std::span<const PacingGap> gaps);

}  // namespace carvelo
