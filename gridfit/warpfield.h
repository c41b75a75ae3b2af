#pragma once
// A smooth warp of a lattice: how far each cell's spot lies from the straight lattice, as a
// polynomial of degree 4 in the cell's row and column. Rows bowed by a sine and periods that
// drift linearly (a quadratic in the cell) are within a few thousandths of a pixel of one.

#include <cstdint>

#include "spots.h"

namespace gridfit {

constexpr int warpdegree = 4;
constexpr int warpterms = (warpdegree + 1) * (warpdegree + 2) / 2;

struct warpfield {
  // The polynomial runs over u = (gridrow - middlerow) / halfrows and v likewise for columns,
  // from -1 to 1 over the cells it was fitted to; beyond this reach of them it stays as at its
  // edge, since a polynomial grows fast outside the cells that hold it.
  static constexpr double reach = 1.5;
  double middlerow = 0, middlecolumn = 0, halfrows = 1, halfcolumns = 1;
  double row[warpterms] = {}, column[warpterms] = {};
  // The largest displacement over the cells of the spots it was fitted to, in pixels.
  double size = 0;
  // The largest change of the displacement from a cell to its neighbour over those cells, as a
  // share of the step between them.
  double strain = 0;

  // The displacement of the spot of cell gridrow, gridcolumn.
  point at(double gridrow, double gridcolumn) const;
  // The terms 1, u, v, u^2, uv, v^2, ... of a cell.
  void terms(double gridrow, double gridcolumn, double t[warpterms]) const;
};

}  // namespace gridfit
