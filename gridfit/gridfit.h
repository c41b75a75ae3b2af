#pragma once
// The grid of a scan from its spots: sub-pixel spot centres, a robust fit of the spot lattice,
// one line per spot row and column, and the gap lines midway between neighbouring ones.
//
// Positions are (row, column) pairs in pixels, counted from 0 at the top left, a pixel's value
// taken at its centre. Lines of spot rows are row = intercept + slope * column; lines of spot
// columns are column = intercept + slope * row.

#include <cstdint>
#include <string>
#include <vector>

#include "pgm.h"
#include "spotbox.h"
#include "spottable.h"

namespace gridfit {

struct point {
  double row = 0, column = 0;
};

// A group of the masked image measured on the grey scan.
struct spot {
  group box;
  std::int64_t pixels = 0;
  point centre;            // intensity-weighted, above the background
  double intensity = 0;    // the sum of the grey values above the background
  double background = 0;   // the median of the unmasked pixels around the box
  bool rowcut = false;     // the box touches the top or the bottom border
  bool columncut = false;  // the box touches the left or the right border
};

// Measures every group on `grey`: `labels` holds each pixel's group number (1 for groups[0],
// 0 for unmasked pixels), both images `rows` x `columns`. The background of a group is the
// median grey value of the unmasked pixels within `backgroundmargin` pixels around its box (of
// the whole image when there are none); the centre weighs each pixel of the group by its grey
// value above that level (0 when below).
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

// Spot i, j of the lattice lies at origin + i * rowstep + j * columnstep.
struct lattice {
  point origin, rowstep, columnstep;
  point at(double gridrow, double gridcolumn) const;
  // The nearest lattice cell of a position.
  void cellof(point p, std::int32_t& gridrow, std::int32_t& gridcolumn) const;
};

// A centre for the lattice fit; a coordinate cut by the border is not known.
struct centre {
  point position;
  bool rowknown = true, columnknown = true;
};

struct latticefit {
  std::string problem;  // empty when a lattice was found
  lattice grid;
  std::vector<std::int32_t> gridrow, gridcolumn;  // the cell of every centre
  std::vector<bool> inlier;                       // kept by the trimming
  std::int64_t inliers = 0;
  double deviation = 0;  // robust deviation of one coordinate's residual
  double rms = 0;        // of the inliers' residuals, per known coordinate
};

// Finds the lattice of `centres` without a period given: the two steps from the nearest
// neighbours (found through a grid hash), cells by walking from neighbour to neighbour, then a
// least-squares fit of each coordinate trimmed of residuals beyond a few robust deviations,
// the cells taken again from the fitted lattice and the fit repeated. Rotations up to about 40
// degrees and steps of any length and ratio are allowed. Cell 0, 0 is the centre nearest the
// middle of all centres.
latticefit fitlattice(const std::vector<centre>& centres);

// A fitted line of one spot row or column.
struct spotline {
  double intercept = 0, slope = 0;
  std::int64_t spots = 0;  // spots the line was fitted to; 0 when it comes from the lattice
  double sumsquares = 0;   // of their residuals
};

// The line through the cells of spot row `gridrow` (or spot column `gridcolumn`).
spotline latticerow(const lattice& grid, std::int32_t gridrow);
spotline latticecolumn(const lattice& grid, std::int32_t gridcolumn);

// Fits along = intercept + slope * across to the points, dropping the worst point while it
// lies more than `tolerance` off, while at least `minimumspots` remain; false when fewer
// remain.
constexpr int minimumspots = 3;
bool fitline(std::vector<point> alongacross, double tolerance, spotline& line);

// The same with the slope given: only the offset comes from the points. A spot row (column)
// whose spots cover less than `shortshare` of the image along it takes the slope of the
// lattice, since a slope fitted over a short stretch is carried off at the far border.
constexpr double shortshare = 0.5;
bool fitoffset(std::vector<point> alongacross, double tolerance, double slope, spotline& line);

// A gap line between two neighbouring spot rows ('h') or spot columns ('v').
struct gapline {
  char family;
  double intercept, slope;  // as the spot lines of its family
  double position;          // at the middle column (rows) or middle row (columns)
  std::int32_t before;      // the row or column before the gap
  std::int64_t spots;       // fitted to the two lines
  double rms;               // of their residuals
  int fitted;               // how many of the two lines were fitted (the rest: lattice)
};

struct gridoptions {
  double hintrow = 0, hintcolumn = 0;  // 0: no hint
};

enum class gridoutcome { found, nospots, merged, nogrid, contradicted };

struct gridresult {
  gridoutcome outcome = gridoutcome::found;
  std::string problem;  // the reason when nothing was found
  std::int32_t rows = 0, columns = 0;
  lattice grid;
  std::int32_t firstrow = 0, lastrow = 0, firstcolumn = 0, lastcolumn = 0;
  std::vector<gapline> lines;  // h lines first, each family in order
  std::vector<spotrecord> table;
  std::int64_t spots = 0, used = 0, missing = 0;
  double rms = 0;  // of the lattice fit
  double spotheight = 0, spotwidth = 0;  // mean box of the spots used
  double rowperiod() const;
  double columnperiod() const;
  double rotation() const;  // degrees, clockwise on the screen
};

// Everything from the measured spots of an image of `rows` x `columns` pixels.
//
// A spot row (column) exists from the first to the last one with a used or border spot whose
// cell centre lies on the image's pixels (rows -0.5 to rows - 0.5, columns likewise, so that at
// least half of such a spot is seen); a gap line lies between every two neighbouring rows
// (columns) of that range.
gridresult buildgrid(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns,
                     const gridoptions& options);

}  // namespace gridfit
