/*
 * Turns detected spots and a fitted lattice into a table of grid cells. Placement runs first: it
 * gives each spot a cell and may change its status to outlier. The range, the mean spot size, the
 * line points and the table then read those arrays, which run parallel to the spots. The line
 * points and the table count rows and columns from 0, so the cells must be numbered from the
 * grid's first row and column by then. Two further functions find cells from a lattice themselves
 * and need no placement.
 */
#include "cells.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace gridfit {

// Pixel centres lie at whole coordinates, so the image reaches half a pixel beyond the first and
// last: with 10 rows, -0.5 to 9.5 is inside, both ends included.
bool inside(point p, std::int32_t rows, std::int32_t columns) {
  return p.row >= -0.5 && p.row <= rows - 0.5 && p.column >= -0.5 && p.column <= columns - 0.5;
}

// The statuses must already hold one entry per spot; only the cells are sized here. Odd spots get
// a cell too but keep their status, since the table may still let them hold it.
void placespots(const std::vector<spot>& spots, const fittedlattice& grid, placement& places) {
  const std::size_t total = spots.size();
  std::vector<spotstatus>& status = places.status;
  std::vector<std::int32_t>& gridrow = places.gridrow;
  std::vector<std::int32_t>& gridcolumn = places.gridcolumn;
  gridrow.assign(total, 0);
  gridcolumn.assign(total, 0);
  const cellfinder cells(grid);
  for (std::size_t n = 0; n < total; ++n) cells.cellof(spots[n].centre, gridrow[n], gridcolumn[n]);
  const double rowslack = cellshare * length(grid.rowstep);
  const double columnslack = cellshare * length(grid.columnstep);
  for (std::size_t n = 0; n < total; ++n) {
    if (status[n] == spotstatus::odd) continue;
    const point at = grid.at(gridrow[n], gridcolumn[n]);
    // The offset is taken in image rows, not along the row step, and a coordinate cut by the
    // border is not held against the spot. One coordinate too far off is enough to make an
    // outlier, whether the spot was used or border before.
    const bool rowoff = !spots[n].rowcut && std::fabs(spots[n].centre.row - at.row) > rowslack;
    const bool columnoff =
        !spots[n].columncut && std::fabs(spots[n].centre.column - at.column) > columnslack;
    if (rowoff || columnoff) status[n] = spotstatus::outlier;
  }
}

// The range is inclusive at both ends, and its `any` stays false when no spot counts, so check
// that before using the bounds.
cellrange rangeinside(const placement& places, const fittedlattice& grid, std::int32_t rows,
                      std::int32_t columns) {
  const std::vector<spotstatus>& status = places.status;
  const std::vector<std::int32_t>& gridrow = places.gridrow;
  const std::vector<std::int32_t>& gridcolumn = places.gridcolumn;
  cellrange range;
  for (std::size_t n = 0; n < status.size(); ++n) {
    if (status[n] != spotstatus::used && status[n] != spotstatus::border) continue;
    // The cell's place on the lattice is tested, not the spot's own centre: a border spot whose
    // cell lies beyond the image's edge does not widen the range.
    if (!inside(grid.at(gridrow[n], gridcolumn[n]), rows, columns)) continue;
    if (!range.any) {
      range.firstrow = range.lastrow = gridrow[n];
      range.firstcolumn = range.lastcolumn = gridcolumn[n];
      range.any = true;
    }
    range.firstrow = std::min(range.firstrow, gridrow[n]);
    range.lastrow = std::max(range.lastrow, gridrow[n]);
    range.firstcolumn = std::min(range.firstcolumn, gridcolumn[n]);
    range.lastcolumn = std::max(range.lastcolumn, gridcolumn[n]);
  }
  return range;
}

// Both means are 0 when no spot is used.
void usedsize(const std::vector<spot>& spots, const placement& places, std::int64_t& used,
              double& height, double& width) {
  double heights = 0, widths = 0;
  used = 0;
  for (std::size_t n = 0; n < spots.size(); ++n) {
    if (places.status[n] != spotstatus::used) continue;
    ++used;
    // Box bounds are inclusive: rows 3 to 7 make a height of 5.
    heights += spots[n].box.maxrow - spots[n].box.minrow + 1;
    widths += spots[n].box.maxcol - spots[n].box.mincol + 1;
  }
  height = used > 0 ? heights / static_cast<double>(used) : 0;
  width = used > 0 ? widths / static_cast<double>(used) : 0;
}

// A spot cut in one coordinate still serves the line that does not depend on it: with its row cut,
// it is left out of its spot row but kept in its spot column. Cells outside the counts are
// skipped, so a line may end up empty.
linepoints pointsoflines(const std::vector<spot>& spots, const placement& places,
                         std::size_t rowcount, std::size_t columncount) {
  const std::vector<spotstatus>& status = places.status;
  const std::vector<std::int32_t>& gridrow = places.gridrow;
  const std::vector<std::int32_t>& gridcolumn = places.gridcolumn;
  linepoints points;
  std::vector<std::vector<point>>& rowpoints = points.rows;
  std::vector<std::vector<point>>& columnpoints = points.columns;
  rowpoints.resize(rowcount);
  columnpoints.resize(columncount);
  for (std::size_t n = 0; n < spots.size(); ++n) {
    if (status[n] != spotstatus::used && status[n] != spotstatus::border) continue;
    const point c = spots[n].centre;
    if (!spots[n].rowcut && gridrow[n] >= 0 && static_cast<std::size_t>(gridrow[n]) < rowcount) {
      rowpoints[static_cast<std::size_t>(gridrow[n])].push_back({c.row, c.column});
    }
    if (!spots[n].columncut && gridcolumn[n] >= 0 &&
        static_cast<std::size_t>(gridcolumn[n]) < columncount) {
      // Swapped on purpose: the first value is the coordinate across the line and the second the
      // one along it, as for the spot rows, so here the point's `row` holds an image column.
      columnpoints[static_cast<std::size_t>(gridcolumn[n])].push_back({c.column, c.row});
    }
  }
  return points;
}

namespace {

// A cell's claim on its spot: the lower the better.
int rank(spotstatus s) {
  switch (s) {
    case spotstatus::used:
      return 0;
    case spotstatus::border:
      return 1;
    case spotstatus::odd:
      return 2;
    default:
      return -1;  // takes no cell
  }
}

// The record of spot `s` of status `status` in cell (gridrow, gridcol), unmeasured.
spotrecord spotrow(const spot& s, spotstatus status, std::int32_t gridrow, std::int32_t gridcol) {
  spotrecord r;
  r.gridrow = gridrow;
  r.gridcol = gridcol;
  r.row = s.centre.row;
  r.column = s.centre.column;
  r.boxed = true;
  r.minrow = s.box.minrow;
  r.mincol = s.box.mincol;
  r.maxrow = s.box.maxrow;
  r.maxcol = s.box.maxcol;
  r.status = status;
  if (status == spotstatus::odd) setflag(r.flags, spotflag::odd);
  if (status == spotstatus::outlier) setflag(r.flags, spotflag::outlier);
  if (status == spotstatus::border) setflag(r.flags, spotflag::border);
  return r;
}

// Spots of one cell compare equal, so a stable sort leaves them in the order of the spots.
bool cellorder(const spotrecord& a, const spotrecord& b) {
  return a.gridrow != b.gridrow ? a.gridrow < b.gridrow : a.gridcol < b.gridcol;
}

}  // namespace

celltable maketable(const std::vector<spot>& spots, const placement& places,
                    const fittedlattice& grid, std::size_t rowcount, std::size_t columncount,
                    std::int32_t rows, std::int32_t columns) {
  const std::vector<spotstatus>& status = places.status;
  const std::size_t total = spots.size(), none = total;
  // The cell's index row by row, or one past the last cell for a spot off the grid: with 4 rows of
  // 3 columns, cell (2, 1) is 2 * 3 + 1 = 7, and off the grid is 12.
  const auto cellof = [&](std::size_t n) {
    const std::int32_t i = places.gridrow[n], j = places.gridcolumn[n];
    const bool ingrid = i >= 0 && j >= 0 && static_cast<std::size_t>(i) < rowcount &&
                        static_cast<std::size_t>(j) < columncount;
    return ingrid ? static_cast<std::size_t>(i) * columncount + static_cast<std::size_t>(j)
                  : rowcount * columncount;
  };
  // The squared distance from the spot to its cell's place, enough for comparing two claims.
  const auto offcell = [&](std::size_t n) {
    const point at = grid.at(places.gridrow[n], places.gridcolumn[n]);
    const double dr = spots[n].centre.row - at.row, dc = spots[n].centre.column - at.column;
    return dr * dr + dc * dc;
  };
  // `none` is the number of spots, an index that no spot has.
  std::vector<std::size_t> taken(rowcount * columncount, none);
  for (std::size_t n = 0; n < total; ++n) {
    const std::size_t cell = cellof(n);
    if (rank(status[n]) < 0 || cell == taken.size()) continue;
    const std::size_t held = taken[cell];
    // Status decides before distance: a used spot takes the cell from a border one even when it
    // lies farther off. On a full tie the earlier spot keeps it.
    if (held == none || rank(status[n]) < rank(status[held]) ||
        (rank(status[n]) == rank(status[held]) && offcell(n) < offcell(held))) {
      taken[cell] = n;
    }
  }
  celltable table;
  std::vector<std::size_t> rowof(rowcount * columncount, none);  // each cell's record
  // Walking the cells row by row leaves the records in grid order without a sort.
  for (std::size_t i = 0; i < rowcount; ++i) {
    for (std::size_t j = 0; j < columncount; ++j) {
      const std::size_t cell = i * columncount + j;
      const std::int32_t gi = static_cast<std::int32_t>(i), gj = static_cast<std::int32_t>(j);
      if (taken[cell] != none) {
        const std::size_t n = taken[cell];
        rowof[cell] = table.cells.size();
        table.cells.push_back(spotrow(spots[n], status[n], gi, gj));
        setflag(table.cells.back().flags, spotflag::found);
        continue;
      }
      const point at = grid.at(static_cast<double>(i), static_cast<double>(j));
      // An empty cell beyond the image's edge could not have been seen, so it gets no record and
      // is not counted as missing. A cell with a spot is recorded wherever it lies.
      if (!inside(at, rows, columns)) continue;
      rowof[cell] = table.cells.size();
      spotrecord r;
      r.gridrow = gi;
      r.gridcol = gj;
      r.row = at.row;
      r.column = at.column;
      r.status = spotstatus::missing;
      setflag(r.flags, spotflag::missing);
      table.cells.push_back(r);
      ++table.missing;
    }
  }
  for (std::size_t n = 0; n < total; ++n) {
    const std::size_t cell = cellof(n);
    // Whatever does not hold its cell is clutter: outliers, spots off the grid and those that lost
    // their cell to a better claim. Each spot thus gets one record, in the cells or in the
    // clutter.
    if (cell < taken.size() && taken[cell] == n) continue;
    table.clutter.push_back(spotrow(spots[n], status[n], places.gridrow[n], places.gridcolumn[n]));
    setflag(table.clutter.back().flags, spotflag::clutter);
    if (cell < taken.size() && rowof[cell] != none) {
      setflag(table.cells[rowof[cell]].flags, spotflag::clutter);
    }
  }
  std::stable_sort(table.clutter.begin(), table.clutter.end(), cellorder);
  return table;
}

// Only odd spots become records; the boxes of the rest are appended to `others`, which is not
// cleared first.
std::vector<spotrecord> refusedclutter(const std::vector<spot>& spots,
                                       const std::vector<spotstatus>& status,
                                       const fittedlattice& grid, std::vector<group>& others) {
  std::vector<spotrecord> clutter;
  const cellfinder cells(grid);
  for (std::size_t n = 0; n < spots.size(); ++n) {
    if (status[n] != spotstatus::odd) {
      others.push_back(spots[n].box);
      continue;
    }
    std::int32_t gridrow = 0, gridcolumn = 0;
    cells.cellof(spots[n].centre, gridrow, gridcolumn);
    clutter.push_back(spotrow(spots[n], status[n], gridrow, gridcolumn));
    setflag(clutter.back().flags, spotflag::clutter);
  }
  std::stable_sort(clutter.begin(), clutter.end(), cellorder);
  return clutter;
}

// Counts the centres the fit left out that nevertheless fall on an empty cell amid the fitted
// ones. The cells and bounds of all inliers must be known before any centre is judged, hence two
// passes.
std::size_t displacedspots(const std::vector<centre>& centres, const latticefit& fit) {
  std::set<std::pair<std::int32_t, std::int32_t>> held;
  std::int32_t firstrow = INT32_MAX, lastrow = INT32_MIN;
  std::int32_t firstcolumn = INT32_MAX, lastcolumn = INT32_MIN;
  std::vector<std::pair<std::int32_t, std::int32_t>> cells(centres.size());
  for (std::size_t k = 0; k < centres.size(); ++k) {
    fit.grid.cellof(centres[k].position, cells[k].first, cells[k].second);
    if (!fit.inlier[k]) continue;
    held.insert(cells[k]);
    firstrow = std::min(firstrow, cells[k].first);
    lastrow = std::max(lastrow, cells[k].first);
    firstcolumn = std::min(firstcolumn, cells[k].second);
    lastcolumn = std::max(lastcolumn, cells[k].second);
  }
  std::size_t displaced = 0;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    const auto [row, column] = cells[k];
    // Without inliers the bounds stay reversed and nothing is counted. Rejected centres are not
    // added to `held`, so two of them in one empty cell count as two.
    if (fit.inlier[k] || row < firstrow || row > lastrow || column < firstcolumn ||
        column > lastcolumn || held.count(cells[k]) > 0) {
      continue;
    }
    ++displaced;
  }
  return displaced;
}

}  // namespace gridfit
