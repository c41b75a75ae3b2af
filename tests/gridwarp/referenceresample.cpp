/*
 * Computes the expected values for the gridwarp kernels: a grey level taken at a fixed rank among
 * the pixels, and a frame filled by bilinear sampling of a scan. The two functions share no state;
 * the resampler takes its background as an argument. Each frame pixel is mapped into the scan,
 * tested against its spot and the scan's edges, then interpolated or given the background.
 */
#include "referenceresample.h"

#include <algorithm>
#include <cmath>

#include "gridwarp.h"

std::int32_t referencebackgroundlevel(const std::int32_t* pixels, std::size_t count) {
  // Without this return, count - 1 would wrap round to the largest size_t.
  if (count == 0) return 0;
  std::vector<std::int32_t> sorted(pixels, pixels + count);
  // The cast drops the fraction: a product of 4.75 picks index 4 of the sorted order.
  auto rank = static_cast<std::size_t>(gridwarp::backgroundshare * static_cast<double>(count - 1));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank),
                   sorted.end());
  return sorted[rank];
}

std::vector<std::int32_t> referenceresample(const std::int32_t* scan, std::int32_t scanrows,
                                            std::int32_t scancolumns, const normalframe& frame,
                                            std::int32_t background) {
  std::vector<std::int32_t> out(static_cast<std::size_t>(frame.rows) *
                                static_cast<std::size_t>(frame.columns));
  const double lastrow = scanrows - 1, lastcolumn = scancolumns - 1;
  const auto stride = static_cast<std::size_t>(scancolumns);
  std::int32_t* at = out.data();
  for (std::int32_t r = 0; r < frame.rows; ++r) {
    for (std::int32_t c = 0; c < frame.columns; ++c) {
      point p = apply(frame.toscan, {static_cast<double>(r), static_cast<double>(c)});
      // The pixel's mirror image through the centre of its lattice cell.
      const double centrerow = gridwarp::cellcentre(r, frame.firstrow, frame.rowperiod);
      const double centrecolumn = gridwarp::cellcentre(c, frame.firstcolumn, frame.columnperiod);
      point m = apply(frame.toscan, {2 * centrerow - r, 2 * centrecolumn - c});
      const bool spot = std::fabs(r - centrerow) <= frame.spotreachrows &&
                        std::fabs(c - centrecolumn) <= frame.spotreachcolumns;
      auto inside = [&](point q) {
        return q.row >= -gridwarp::edgeslack && q.row <= lastrow + gridwarp::edgeslack &&
               q.column >= -gridwarp::edgeslack && q.column <= lastcolumn + gridwarp::edgeslack;
      };
      // The mirror image must land in the scan too, so a spot cut by the edge loses both halves
      // alike.
      if (!spot || !inside(p) || !inside(m)) {
        *at++ = background;
        continue;
      }
      double row = std::clamp(p.row, 0.0, lastrow), column = std::clamp(p.column, 0.0, lastcolumn);
      // The upper neighbour stops one row short of the last: with 3 rows and row 2.0, toprow is 1,
      // down is 1 and bottom is 2, still inside the scan.
      double toprow = std::min(std::floor(row), std::max(lastrow - 1, 0.0));
      double leftcolumn = std::min(std::floor(column), std::max(lastcolumn - 1, 0.0));
      double down = row - toprow, right = column - leftcolumn;
      auto top = static_cast<std::size_t>(toprow), left = static_cast<std::size_t>(leftcolumn);
      // A scan of one row has no second neighbour, so both weights fall on row 0.
      std::size_t bottom = scanrows > 1 ? top + 1 : top;
      std::size_t next = scancolumns > 1 ? left + 1 : left;
      const std::int32_t* upper = scan + top * stride;
      const std::int32_t* lower = scan + bottom * stride;
      double above = upper[left] * (1 - right) + upper[next] * right;
      double below = lower[left] * (1 - right) + lower[next] * right;
      *at++ = static_cast<std::int32_t>(std::lround(above * (1 - down) + below * down));
    }
  }
  return out;
}
