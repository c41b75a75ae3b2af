#pragma once
// The lattice of a set of spot centres, found without a period given: the neighbour steps, the
// cells by a walk from neighbour to neighbour, and a trimmed least-squares fit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "spots.h"
#include "warpfield.h"

namespace gridfit {

// The lattice fitted to the spots: spot i, j lies at origin + i * rowstep + j * columnstep,
// moved by the warp when the lattice has one. The lattice file's `lattice` (common/lattice.h) is
// what other programs are told of it: straight, in a scan of a size, with the mean spot extents.
struct fittedlattice {
  point origin, rowstep, columnstep;
  std::shared_ptr<const warpfield> warp;  // none: the lattice is straight
  point at(double gridrow, double gridcolumn) const {
    const point straight{origin.row + gridrow * rowstep.row + gridcolumn * columnstep.row,
                         origin.column + gridrow * rowstep.column + gridcolumn * columnstep.column};
    return warp ? warped(straight, gridrow, gridcolumn) : straight;
  }
  // The nearest lattice cell of a position.
  void cellof(point p, std::int32_t& gridrow, std::int32_t& gridcolumn) const;
  // Cell gridrow, gridcolumn becomes cell 0, 0.
  void renumber(std::int32_t gridrow, std::int32_t gridcolumn);

 private:
  point warped(point straight, double gridrow, double gridcolumn) const;
};

// Fractional lattice coordinates of a displacement for the steps given.
struct inverse {
  double a, b, c, d;  // [gridrow; gridcolumn] = [a b; c d] [row; column]
  inverse(point rowstep, point columnstep) {
    const double det = rowstep.row * columnstep.column - columnstep.row * rowstep.column;
    a = columnstep.column / det;
    b = -columnstep.row / det;
    c = -rowstep.column / det;
    d = rowstep.row / det;
  }
  void apply(point v, double& gridrow, double& gridcolumn) const {
    gridrow = a * v.row + b * v.column;
    gridcolumn = c * v.row + d * v.column;
  }
};

// The nearest cells of many positions on one lattice, its inverse worked out once.
class cellfinder {
 public:
  explicit cellfinder(const fittedlattice& grid)
      : origin_(grid.origin), inverse_(grid.rowstep, grid.columnstep), warp_(grid.warp.get()) {}
  void cellof(point p, std::int32_t& gridrow, std::int32_t& gridcolumn) const {
    double i = 0, j = 0;
    inverse_.apply({p.row - origin_.row, p.column - origin_.column}, i, j);
    if (warp_ != nullptr) unwarp(p, i, j);
    gridrow = static_cast<std::int32_t>(std::round(i));
    gridcolumn = static_cast<std::int32_t>(std::round(j));
  }

 private:
  // The warped lattice's fractional cell of p, from the straight one's: the warp moves a spot
  // by a small share of a step from cell to cell, so the iteration closes in fast.
  void unwarp(point p, double& gridrow, double& gridcolumn) const;
  point origin_;
  inverse inverse_;
  const warpfield* warp_;
};

// A centre for the lattice fit; a coordinate cut by the border is not known.
struct centre {
  point position;
  bool rowknown = true, columnknown = true;
};

struct latticefit {
  std::string problem;  // empty when a lattice was found
  fittedlattice grid;
  std::vector<std::int32_t> gridrow, gridcolumn;  // the cell of every centre
  std::vector<bool> inlier;                       // kept by the trimming
  // The cells of the walk from neighbour to neighbour, which follow a warped lattice where the
  // fitted straight one's do not; `walked` for the centres it reached.
  std::vector<std::int32_t> walkrow, walkcolumn;
  std::vector<bool> walked;
  std::int64_t inliers = 0;
  double deviation = 0;  // robust deviation of one coordinate's residual
  double rms = 0;        // of the inliers' residuals, per known coordinate
};

// Trimming of the lattice fit: residuals beyond this many robust deviations, but never below
// the floor, which exact lattices would otherwise reach.
constexpr double trimdeviations = 3.5, trimfloor = 0.1;

// Finds the lattice of `centres` without a period given: the two steps from the nearest
// neighbours (found through a grid hash), cells by walking from neighbour to neighbour, then a
// least-squares fit of each coordinate trimmed of residuals beyond a few robust deviations,
// the cells taken again from the fitted lattice and the fit repeated. Rotations up to about 40
// degrees and steps of any length and ratio are allowed. Cell 0, 0 is the centre nearest the
// middle of all centres.
latticefit fitlattice(const std::vector<centre>& centres);

// The inliers of a fit, the centres `chosen` (a byte each), and the root mean square of their
// residuals per known coordinate.
void inlierresiduals(const std::vector<centre>& centres, const std::vector<unsigned char>& chosen,
                     latticefit& fit);

}  // namespace gridfit
