/*
 * Builds the hash once, by a counting sort of the centres into cells, and tabulates the offsets of
 * the search rings, so that later searches only walk ready-made runs.
 */
#include "centrehash.h"

#include <algorithm>

namespace gridfit {

centrehash::centrehash(const std::vector<point>& points, double cellsize) : size_(cellsize) {
  std::int64_t minrow = INT64_MAX, maxrow = INT64_MIN, mincol = INT64_MAX, maxcol = INT64_MIN;
  for (const point& p : points) {
    minrow = std::min(minrow, cellof(p.row));
    maxrow = std::max(maxrow, cellof(p.row));
    mincol = std::min(mincol, cellof(p.column));
    maxcol = std::max(maxcol, cellof(p.column));
  }
  firstrow_ = minrow;
  firstcolumn_ = mincol;
  cellrows_ = maxrow - minrow + 1;
  cellcolumns_ = maxcol - mincol + 1;
  // Counted, then each cell's run starts where the runs before it end.
  first_.assign(static_cast<std::size_t>(cellrows_ * cellcolumns_) + 1, 0);
  std::vector<std::size_t> cell(points.size());
  for (std::size_t n = 0; n < points.size(); ++n) {
    cell[n] = cellat(points[n]);
    // Counting one entry further on lets the running sum give starts: cells of 2, 0 and 3 centres
    // make 0, 2, 2, 5.
    ++first_[cell[n] + 1];
  }
  for (std::size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
  members_.resize(points.size());
  slotpoints_.resize(points.size());
  slots_.resize(points.size());
  std::vector<std::size_t> filled(first_.begin(), first_.end() - 1);
  for (std::size_t n = 0; n < points.size(); ++n) {
    const std::size_t slot = filled[cell[n]]++;
    members_[slot] = n;
    slotpoints_[slot] = points[n];
    slots_[n] = slot;
  }
  for (std::int64_t k = 0; k <= searchrings; ++k) {
    for (std::int64_t r = -k; r <= k; ++r) {
      const bool edge = r == -k || r == k;
      // Rows between the ring's top and bottom take only their two end cells. Ring 0 counts as an
      // edge, so its step is 1 and not 2 * 0, which would never end.
      for (std::int64_t c = -k; c <= k; c += edge ? 1 : 2 * k) ringorder_.push_back({r, c});
    }
    ringends_.push_back(ringorder_.size());
  }
}

}  // namespace gridfit
