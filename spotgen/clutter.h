#pragma once
// What a real scan holds besides its spots: specks, blobs, scratches, a frame, fiducial marks
// and a text label, drawn from the seed's clutter stream and listed in the truth, so that a grid
// finder can be held to ignoring them.

#include <cstdint>
#include <vector>

#include "spotgen.h"
#include "textout.h"

namespace spotgen {

constexpr double specksmallest = 0.5;  // the radius of the smallest speck

// One piece of clutter, every value in pixels of the image.
//   disc: `level` within `size` of (row, col);
//   gauss: level * exp(-d^2 / (2 size^2)) within 2 size of (row, col);
//   segment: `level` within `size` of the segment from (row, col) to (row1, col1);
//   box: `level` over rows row to below row1 and columns col to below col1.
struct clutteritem {
  enum class form { disc, gauss, segment, box } f;
  const char* name;  // its name in the truth
  double row, col, row1, col1, size, level;
  double top, bottom;  // the rows it reaches
};

// The clutter of the scan in drawing order: specks, blobs, scratches, frame, fiducials, label.
// Speck k has its centre uniform over the image, radius from specksmallest to the speck radius
// and level 0.5 to 1.5 times the peak; blob k a deviation of one to two spot radii and a level of
// 0.3 to 1 peak; scratch k starts uniform over the image, runs in a uniform direction for 1/4 to
// 1/2 of the image's smaller side, is 1 to 2 pixels wide and 0.6 peak bright. The frame's sides,
// the four fiducial discs (one radius plus twice the radius from the image corners) and the label's
// pixels are one peak bright.
std::vector<clutteritem> makeclutter(const params& p);

// Adds the clutter at row r to `sums`, one per column.
void drawclutter(const std::vector<clutteritem>& items, std::int32_t r, std::vector<double>& sums);

// One truth line per item: its name and values, the label with its text last.
void writeclutter(textout& out, const std::vector<clutteritem>& items, const params& p);

}  // namespace spotgen
