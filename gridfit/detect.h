#pragma once
// Spots found on the scan alone, for scans whose mask holds no credible grid: faint spots in
// noise, an uneven background, a threshold set by a few extreme pixels.
//
// The scan less its background (the median of each block of `backgroundblock` pixels, taken
// between the blocks' middles) is smoothed at the scale of the spots, and the pixels where the
// smoothed scan stands `detectiondeviations` deviations of its noise above 0 form the groups.
// The noise is a robust deviation of the scan less its background (from the median absolute
// deviation), carried through the smoothing exactly. The groups are measured as the mask's
// groups are (spots.h), on the scan less its background.

#include <cstdint>
#include <vector>

#include "pgm.h"
#include "spots.h"

namespace gridfit {

constexpr std::int32_t backgroundblock = 32;
constexpr double detectiondeviations = 3.5;
constexpr double levelsteps = 16;

// The scan less its background, row by row, and the robust deviation of its noise.
struct flattened {
  std::vector<double> values;
  double noise = 0;
};
flattened flatten(gridview<const std::int32_t> grey, std::int32_t rows, std::int32_t columns);

// The flattened scan in whole steps of 1 / levelsteps of a grey level, each rounded to the
// nearest, halves away from 0.
std::vector<std::int32_t> levelled(const flattened& flat);

// One pass of a box of `width` pixels (an odd number) along the rows of `values` (rows x
// columns, row by row), then one along its columns, the pixels beyond the border taken as the
// nearest one. Along each line the box's sum slides: the first added up from 0 pixel by pixel,
// each next one the last plus the difference of the pixel entering and the pixel leaving, over
// the width.
void smoothbybox(std::vector<double>& values, std::int32_t rows, std::int32_t columns,
                 std::int32_t width);

// The spots of the flattened scan smoothed by three passes of a box of `boxwidth` pixels (an odd
// number) along each axis, which is close to a Gaussian of deviation sqrt((boxwidth^2 - 1) / 4).
// Measured on `levels`, the flattened scan in whole steps of 1 / levelsteps of a grey level
// (levelled), so that a background that slopes across a spot does not pull its centre uphill;
// around each spot, on the scan less the plane of least squares through the pixels around it.
std::vector<spot> detectspots(gridview<const std::int32_t> grey, const flattened& flat,
                              const std::vector<std::int32_t>& levels, std::int32_t rows,
                              std::int32_t columns, std::int32_t boxwidth);

// The box widths tried, from spots of radius 1.5 to about 8.
constexpr std::int32_t detectionwidths[] = {3, 5, 7, 11};

}  // namespace gridfit
