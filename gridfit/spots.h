#pragma once
// The spots of a scan: the groups of its masked image, labelled, and measured on the grey scan
// (box, pixel count, background level, sub-pixel centre).
//
// Positions are (row, column) pairs in pixels, counted from 0 at the top left, a pixel's value
// taken at its centre.

#include <cmath>
#include <cstdint>
#include <vector>

#include "pgm.h"
#include "point.h"
#include "spotbox.h"

namespace gridfit {

// The positions of the fit are the toolkit's points.
using ::point;

inline double length(point p) {
  return std::hypot(p.row, p.column);
}

// A group of the masked image measured on the grey scan.
struct spot {
  group box;
  std::int64_t pixels = 0;
  point centroid;          // intensity-weighted over the group, above the background
  point centre;            // from a window symmetric about it, or from fitted profiles
  double intensity = 0;    // the sum of the grey values above the background
  double background = 0;   // the median of the unmasked pixels around the box
  bool rowcut = false;     // the box touches the top or the bottom border
  bool columncut = false;  // the box touches the left or the right border
};

// Measures every group on `grey`: `labels` holds each pixel's group number (1 for groups[0],
// 0 for unmasked pixels), both images `rows` x `columns`. The background of a group is the
// median grey value of the unmasked pixels within `backgroundmargin` pixels around its box (of
// the whole image when there are none); the centre weighs each pixel of the group by its grey
// value above that level (0 when below); the centre is that of a window symmetric about it,
// which the mask's cut does not pull, and on a scan of discs that of each spot's fitted profiles
// (centrefit.h), which the pixel grid does not pull either.
constexpr int backgroundmargin = 2;
std::vector<spot> measurespots(gridview<const std::int32_t> grey,
                               gridview<const std::int32_t> labels, std::int32_t rows,
                               std::int32_t columns, const std::vector<group>& groups);

// Labels the 8-connected groups of non-zero pixels of `image` in place: each such pixel becomes
// the number of its group, 1 for the group whose first pixel comes first row by row, and so on,
// as spotbox orders its groups. Returns the groups in that order, each box the rows and columns
// its pixels reach and its label its number. The image holds the labels, so no fresh grid of
// the image's size is needed.
std::vector<group> labelgroups(gridview<std::int32_t> image, std::int32_t rows,
                               std::int32_t columns);

// Labels the groups of `masked` in place (above) and measures them on `grey`.
std::vector<spot> findspots(gridview<const std::int32_t> grey, gridview<std::int32_t> masked,
                            std::int32_t rows, std::int32_t columns);

}  // namespace gridfit
