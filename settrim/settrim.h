#pragma once
// Trimming of the training-set stream: each block keeps only the points near its own rough
// line. A linear classifier's line is decided by the points within its margin, which is about
// one period wide; points a period and a half or more away from the rough line carry no weight,
// so dropping them leaves the trained line as it was while the sets shrink from every spot of
// the image to a few rows of spots.

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

#include "linelist.h"
#include "textout.h"
#include "trainingset.h"

namespace settrim {

// Points farther than this many periods of their family from the block's rough line go.
constexpr double marginperiods = 1.5;

// For one block: the rough line's position (a row for a horizontal segment, a column for a
// vertical one), whether the block's points are compared by row (horizontal) or column, and
// the largest distance a kept point may lie from the line. A family of one segment has no
// period, and its block keeps every point.
struct window {
  bool byrow;
  double position;
  double reach;  // infinite when every point stays
};

// The windows of the blocks, in the order of the stream: the horizontal family first, then the
// vertical one, as the training-set builder writes them.
std::vector<window> windows(const segmentfamilies& f);

// Whether the point `p` stays in a block with window `w`: its row (or column) lies within the
// reach of the window's position, in double precision.
bool keeps(const trainingpoint& p, const window& w);

// Whether the line `text` (without its line feed) stays in a block with window `w`. A line that
// is no data line of the stream stays, so that nothing is lost that the trainer might read.
bool keeps(std::string_view text, const window& w);

// The bytes read from the stream at a time: the stream holds every spot once per rough line,
// gigabytes on a large scan, so it is read in large pieces and cut into lines in place.
constexpr std::size_t readchunk = std::size_t{1} << 20;

// Copies the stream from `in` to `out`, keeping the separators and, in block n, the data lines
// that window n keeps; a block beyond the last window is copied whole. `chunk` bytes are read at
// a time; a line of any length is handled whole. Returns false when reading `in` failed.
bool trim(std::FILE* in, const std::vector<window>& blocks, textout& out,
          std::size_t chunk = readchunk);

}  // namespace settrim
