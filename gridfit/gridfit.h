#pragma once
// The grid of a scan from its spots: sub-pixel spot centres (spots.h), a robust fit of the spot
// lattice (latticefit.h), one line per spot row and column and the gap lines midway between
// neighbouring ones (lines.h), every spot in its cell (cells.h).
//
// Positions are (row, column) pairs in pixels, counted from 0 at the top left, a pixel's value
// taken at its centre.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "latticefit.h"
#include "lines.h"
#include "spots.h"
#include "spottable.h"

namespace gridfit {

struct gridoptions {
  double hintrow = 0, hintcolumn = 0;  // 0: no hint
  // Every line takes the lattice's slope: a slope fitted to the centres of faint spots tilts.
  bool latticeslopes = false;
};

// `twolattices`: the spots lie on two lattices of their own, side by side or laid over each other.
enum class gridoutcome { found, nospots, merged, nogrid, contradicted, twolattices };

// One block of an array printed as blocks: its place in the layout and its own grid.
struct gridblock {
  std::int32_t number = 0, blockrow = 0, blockcolumn = 0;
  fittedlattice grid;
  std::int32_t lastrow = 0, lastcolumn = 0;  // its spot rows and columns count from 0
  std::int64_t spots = 0, used = 0, missing = 0;
  double rms = 0;
  double spotheight = 0, spotwidth = 0;  // mean box of its spots used
  double scatter = 0;                    // of its rows about its lattice (gridresult)
  bool latticelines = false;
};

struct gridresult {
  gridoutcome outcome = gridoutcome::found;
  std::string problem;  // the reason when nothing was found
  std::int32_t rows = 0, columns = 0;
  fittedlattice grid;
  std::int32_t firstrow = 0, lastrow = 0, firstcolumn = 0, lastcolumn = 0;
  std::vector<gapline> lines;       // h lines first, each family in order
  std::vector<spotrecord> table;    // one record per cell, not yet measured (cells.h)
  std::vector<spotrecord> clutter;  // the objects that take no cell
  std::int64_t spots = 0, used = 0, missing = 0;
  double rms = 0;                        // of the lattice fit
  double spotheight = 0, spotwidth = 0;  // mean box of the spots used
  std::vector<std::string> warnings;     // what the grid cannot stand behind (warnings.h)
  // A grid of a warped lattice (warp.h): how far its spots lie off the straight lattice at most,
  // and its straight gap lines from the middle of their spot rows or columns; 0 when straight.
  double warp = 0, bend = 0;
  // How far a straight grid's spot rows and columns stray from the lattice against their noise
  // (lines.h), and whether its lines are therefore the lattice's.
  double scatter = 0;
  bool latticelines = false;
  // An array printed as blocks: the layout and every block, in the order of their numbers;
  // `grid` and the range of rows and columns are then those of the block with the most spots
  // used. Empty for a scan of one grid.
  std::int32_t blockrows = 0, blockcolumns = 0;
  std::vector<gridblock> blocks;
  // A scan without a grid: the boxes of the spots measured, and whether `grid` is the lattice
  // that was fitted to them and refused (then `rows` and `columns` are the scan's, and the
  // groups far from the usual size are `clutter`, not `found`).
  std::vector<group> found;
  bool refused = false;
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
//
// Spots that fall into blocks (blocks.h) get a grid for each block, found as above from the
// block's spots alone; the lines and the table then list block after block, each line and
// record with its block. A block without a grid leaves the whole scan without one.
gridresult buildgrid(const std::vector<spot>& spots, std::int32_t rows, std::int32_t columns,
                     const gridoptions& options);

// Specks that outnumber the spots make the usual group a speck and the spots odd: the grid of
// the groups beyond the odd limit at their own usual count, and again beyond theirs, when one
// of those is found.
std::optional<gridresult> buildlargergrid(const std::vector<spot>& spots, std::int32_t rows,
                                          std::int32_t columns, const gridoptions& options);

// The grid of a scan and its mask (the scan with its background set to 0, labelled in place):
// from the mask's groups (findspots, buildgrid); when they give none, or one with more empty
// cells than spots used, from the spots found on the scan alone at each scale of detect.h, the
// grid with the most spots used among those of one block that use most of their spots and leave
// fewer than a third of their cells empty; then the mask's larger groups (buildlargergrid)
// when its result was no grid. When none gives one, the mask's result stands,
// with the boxes of the mask's spots in `found` when it has no grid (the odd ones in `clutter`
// when it refused a lattice). Two lattices, seen on the
// mask's spots or at any scale, are the result: a scale that merges one lattice's spots away
// leaves the other alone, a grid over half the scan.
gridresult fitscan(gridview<const std::int32_t> grey, gridview<std::int32_t> masked,
                   std::int32_t rows, std::int32_t columns, const gridoptions& options);

}  // namespace gridfit
