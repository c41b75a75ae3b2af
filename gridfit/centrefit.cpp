/*
 * Refines spot centres by fitting one-dimensional sums of each spot's window instead of its
 * pixels. A first pass over a sample settles one shape and its median sizes; a second fits each
 * spot from those sizes and writes centres in place, but only for discs. Both passes sum a window,
 * then fit its two axes, in one buffer that holds only the spot summed last.
 */
#include "centrefit.h"

#include <algorithm>
#include <cmath>

#include "median.h"

namespace gridfit {

namespace {

// The sizes a sample's fits start from, in the box's extent: a disc's radius, a gaussian's
// deviation.
constexpr double discstart = 0.5, gaussstart = 0.25;

// A spot's sums along rows and along columns, the first row and column they start at, and the
// room of their fits.
struct profiles {
  std::int32_t firstrow = 0, firstcolumn = 0;
  std::vector<double> rows, columns;
  profilework work;
};

// The sums of spot `number`'s window above its background (centrefit.h); false when the window
// would leave the image.
bool sumprofiles(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                 std::int32_t rows, std::int32_t columns, std::int32_t number, const spot& s,
                 profiles& p) {
  const group& b = s.box;
  const std::int32_t r0 = b.minrow - profilemargin, r1 = b.maxrow + profilemargin;
  const std::int32_t c0 = b.mincol - profilemargin, c1 = b.maxcol + profilemargin;
  // The loops below run up to r1 and c1 inclusive, so this keeps their reads on the image. `p`
  // still holds the sums of an earlier spot on this return, and the caller must not fit them.
  if (r0 < 0 || c0 < 0 || r1 >= rows || c1 >= columns) return false;
  p.firstrow = r0;
  p.firstcolumn = c0;
  p.rows.assign(static_cast<std::size_t>(r1 - r0 + 1), 0);
  p.columns.assign(static_cast<std::size_t>(c1 - c0 + 1), 0);
  for (std::int32_t r = r0; r <= r1; ++r) {
    const std::int32_t* const row = grey[r];
    const std::int32_t* const label = labels[r];
    double& rowsum = p.rows[static_cast<std::size_t>(r - r0)];
    // For a box of rows 10 to 13 there are row sums for 8 to 15, but the column sums add only rows
    // 9 to 14; the window's corners enter neither.
    const bool incolumns = r >= b.minrow - crossmargin && r <= b.maxrow + crossmargin;
    for (std::int32_t c = c0; c <= c1; ++c) {
      // The sums are of values above background, so a skipped pixel counts as one at exactly
      // background level.
      if (label[c] != 0 && label[c] != number) continue;
      const double v = row[c] - s.background;
      if (c >= b.mincol - crossmargin && c <= b.maxcol + crossmargin) rowsum += v;
      if (incolumns) p.columns[static_cast<std::size_t>(c - c0)] += v;
    }
  }
  return true;
}

// Fits `shape` to the sums along both axes from the spot's centre and the given sizes; false
// when either fit fails.
bool fitboth(const spot& s, profileshape shape, double rowsize, double columnsize, profiles& p,
             profilefit& alongrows, profilefit& alongcolumns) {
  return fitprofile(p.rows, p.firstrow, shape, s.centre.row, rowsize, p.work, alongrows) &&
         fitprofile(p.columns, p.firstcolumn, shape, s.centre.column, columnsize, p.work,
                    alongcolumns);
}

}  // namespace

spotform formofspots(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                     std::int32_t rows, std::int32_t columns, const std::vector<spot>& spots) {
  constexpr profileshape shapes[] = {profileshape::disc, profileshape::gauss};
  constexpr double starts[] = {discstart, gaussstart};
  double discsay = 0;
  std::vector<double> rowsizes[2], columnsizes[2];
  profiles p;
  // Spots that cannot be summed or fitted do not use up the sample, since the count is of fitted
  // sizes.
  for (std::size_t n = 0; n < spots.size() && rowsizes[0].size() < shapesample; ++n) {
    const spot& s = spots[n];
    const std::int32_t number = static_cast<std::int32_t>(n) + 1;
    const double height = s.box.maxrow - s.box.minrow + 1;
    const double width = s.box.maxcol - s.box.mincol + 1;
    if (!sumprofiles(grey, labels, rows, columns, number, s, p)) continue;
    profilefit fits[2][2];
    bool fitted = true;
    for (std::size_t k = 0; k < 2 && fitted; ++k) {
      fitted =
          fitboth(s, shapes[k], starts[k] * height, starts[k] * width, p, fits[k][0], fits[k][1]);
    }
    if (!fitted) continue;
    const double disc = fits[0][0].residual + fits[0][1].residual;
    const double gauss = fits[1][0].residual + fits[1][1].residual;
    // Residuals of 1 for the disc and 3 for the gaussian add (3 - 1) / 4 = 0.5. Two residual sums
    // of 0 would divide 0 by 0, so they add no say, though their sizes still count.
    if (disc + gauss > 0) discsay += (gauss - disc) / (gauss + disc);
    for (std::size_t k = 0; k < 2; ++k) {
      rowsizes[k].push_back(fits[k][0].size);
      columnsizes[k].push_back(fits[k][1].size);
    }
  }
  // The default form is a gaussian, so fitcentres then leaves every centre alone.
  if (rowsizes[0].empty()) return {};
  const std::size_t k = discsay > 0 ? 0 : 1;
  return {shapes[k], medianinplace(rowsizes[k]), medianinplace(columnsizes[k])};
}

void fitcentres(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                std::int32_t rows, std::int32_t columns, std::vector<spot>& spots) {
  const spotform form = formofspots(grey, labels, rows, columns, spots);
  if (form.shape != profileshape::disc) return;
  profiles p;
  for (std::size_t n = 0; n < spots.size(); ++n) {
    spot& s = spots[n];
    profilefit alongrows, alongcolumns;
    if (!sumprofiles(grey, labels, rows, columns, static_cast<std::int32_t>(n) + 1, s, p) ||
        !fitboth(s, form.shape, form.rowsize, form.columnsize, p, alongrows, alongcolumns)) {
      continue;
    }
    // Both axes must pass before either coordinate moves. With a median size of 2, fitted sizes
    // from about 1.4 to 2.6 pass; a NaN fails the comparisons and so keeps the old centre.
    if (std::fabs(alongrows.centre - s.centre.row) <= profilereach &&
        std::fabs(alongcolumns.centre - s.centre.column) <= profilereach &&
        std::fabs(alongrows.size / form.rowsize - 1) <= sizestray &&
        std::fabs(alongcolumns.size / form.columnsize - 1) <= sizestray) {
      s.centre = {alongrows.centre, alongcolumns.centre};
    }
  }
}

}  // namespace gridfit
