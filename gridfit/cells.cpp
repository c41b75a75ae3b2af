#include "cells.h"

#include <algorithm>
#include <cmath>

namespace gridfit {

bool inside(point p, std::int32_t rows, std::int32_t columns) {
  return p.row >= -0.5 && p.row <= rows - 0.5 && p.column >= -0.5 && p.column <= columns - 0.5;
}

void placespots(const std::vector<spot>& spots, const lattice& grid, placement& places) {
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
    const bool rowoff = !spots[n].rowcut && std::fabs(spots[n].centre.row - at.row) > rowslack;
    const bool columnoff =
        !spots[n].columncut && std::fabs(spots[n].centre.column - at.column) > columnslack;
    if (rowoff || columnoff) status[n] = spotstatus::outlier;
  }
}

cellrange rangeinside(const placement& places, const lattice& grid, std::int32_t rows,
                      std::int32_t columns) {
  const std::vector<spotstatus>& status = places.status;
  const std::vector<std::int32_t>& gridrow = places.gridrow;
  const std::vector<std::int32_t>& gridcolumn = places.gridcolumn;
  cellrange range;
  for (std::size_t n = 0; n < status.size(); ++n) {
    if (status[n] != spotstatus::used && status[n] != spotstatus::border) continue;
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

void usedsize(const std::vector<spot>& spots, const placement& places, std::int64_t& used,
              double& height, double& width) {
  double heights = 0, widths = 0;
  used = 0;
  for (std::size_t n = 0; n < spots.size(); ++n) {
    if (places.status[n] != spotstatus::used) continue;
    ++used;
    heights += spots[n].box.maxrow - spots[n].box.minrow + 1;
    widths += spots[n].box.maxcol - spots[n].box.mincol + 1;
  }
  height = used > 0 ? heights / static_cast<double>(used) : 0;
  width = used > 0 ? widths / static_cast<double>(used) : 0;
}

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
      columnpoints[static_cast<std::size_t>(gridcolumn[n])].push_back({c.column, c.row});
    }
  }
  return points;
}

std::vector<spotrecord> maketable(const std::vector<spot>& spots, const placement& places,
                                  const lattice& grid, std::size_t rowcount,
                                  std::size_t columncount, std::int32_t rows, std::int32_t columns,
                                  std::int64_t& missing) {
  const std::vector<spotstatus>& status = places.status;
  const std::vector<std::int32_t>& gridrow = places.gridrow;
  const std::vector<std::int32_t>& gridcolumn = places.gridcolumn;
  const std::size_t total = spots.size();
  // The order is sorted on small entries and the records made in it once, rather than a table
  // grown record by record and sorted with a copy of itself.
  std::vector<bool> filled(rowcount * columncount, false);
  struct entry {
    std::int32_t gridrow, gridcol;
    std::size_t listed;  // a spot's index, or `total` and more for the empty cells
  };
  std::vector<entry> order;
  order.reserve(total);
  for (std::size_t n = 0; n < total; ++n) {
    order.push_back({gridrow[n], gridcolumn[n], n});
    if (status[n] != spotstatus::outlier && gridrow[n] >= 0 && gridcolumn[n] >= 0 &&
        static_cast<std::size_t>(gridrow[n]) < rowcount &&
        static_cast<std::size_t>(gridcolumn[n]) < columncount) {
      filled[static_cast<std::size_t>(gridrow[n]) * columncount +
             static_cast<std::size_t>(gridcolumn[n])] = true;
    }
  }
  std::vector<point> emptycells;
  for (std::size_t i = 0; i < rowcount; ++i) {
    for (std::size_t j = 0; j < columncount; ++j) {
      const point at = grid.at(static_cast<double>(i), static_cast<double>(j));
      if (filled[i * columncount + j] || !inside(at, rows, columns)) continue;
      order.push_back(
          {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), total + emptycells.size()});
      emptycells.push_back(at);
    }
  }
  missing = static_cast<std::int64_t>(emptycells.size());
  std::stable_sort(order.begin(), order.end(), [](const entry& a, const entry& b) {
    return a.gridrow != b.gridrow ? a.gridrow < b.gridrow : a.gridcol < b.gridcol;
  });
  std::vector<spotrecord> table(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    spotrecord& r = table[k];
    r.gridrow = order[k].gridrow;
    r.gridcol = order[k].gridcol;
    if (order[k].listed >= total) {
      const point at = emptycells[order[k].listed - total];
      r.row = at.row;
      r.column = at.column;
      r.status = spotstatus::missing;
      continue;
    }
    const std::size_t n = order[k].listed;
    const spot& s = spots[n];
    r.row = s.centre.row;
    r.column = s.centre.column;
    r.minrow = s.box.minrow;
    r.mincol = s.box.mincol;
    r.maxrow = s.box.maxrow;
    r.maxcol = s.box.maxcol;
    r.pixels = s.pixels;
    r.intensity = s.intensity;
    r.background = s.background;
    r.status = status[n];
  }
  return table;
}

}  // namespace gridfit
