#pragma once
// Arrays printed as blocks: the spots linked to their neighbours one lattice step away form
// blocks, and the blocks a layout of block rows and block columns, each block with a lattice of
// its own.

#include <cstdint>
#include <vector>

#include "latticefit.h"
#include "spots.h"
#include "spottable.h"

namespace gridfit {

// Two centres are linked when their displacement lies within `linkshare` of a step of one of the
// eight neighbouring cells of the whole scan's lattice; along a coordinate cut by the border
// (of either centre), the nearest step is enough. A linked set counts as a block when it holds
// `leastblockspots` centres, and whole ones over at least two spot rows and two spot columns.
constexpr double linkshare = 0.25;
// A link must also lie within this share of a step of both centres' own lattices (the steps to
// their nearest neighbours along a spot row and column), which follow a block's own turn: the
// corners of blocks turned against each other come within `linkshare` of the whole lattice's
// cells, 0.15 to 0.3 of a step off either block's own.
constexpr double ownshare = 0.125;
constexpr std::size_t leastblockspots = 9;
// Blocks are printed whole: a linked set whose whole spots fill less than this share of the
// cells of its rows and columns is a ragged piece of one grid with many spots missing, and the
// spots are then one grid.
constexpr double leastblockfill = 0.6;

struct blockplace {
  std::int32_t number = 0;  // blockrow * the layout's block columns + blockcolumn
  std::int32_t blockrow = 0, blockcolumn = 0;
  // The border cuts the block to a single whole spot row or column: its spots measure one step,
  // and the other comes from a neighbour (guidedfit).
  bool oneline = false;
};

struct blocklayout {
  std::int32_t blockrows = 1, blockcolumns = 1;
  std::vector<blockplace> blocks;    // in the order of their numbers
  std::vector<std::size_t> blockof;  // the index in `blocks` of each spot
  // Spots outside every block's linked set: specks and the spots of a block too small to grid,
  // which would widen a block's rows or columns across a gap.
  std::vector<bool> stray;
};

// A linked set whose whole spots lie on one spot row or column is a block cut by the border when
// it holds `leastblockspots` centres, `leastlinespots` of them whole on the line, and its spots
// come within a step of the border across the line.
constexpr std::size_t leastlinespots = 3;

// The blocks of the spots not marked odd, on the steps of `whole`, a lattice fitted to all of
// them. Each spot outside the linked sets joins the block whose centres' bounding box lies
// nearest; the whole ones among them are strays. Block rows (columns) are the blocks whose mean
// centre lies within the rows (columns) of the lattice spanned by the first block of that block row
// (column), blocks taken from the top (left). Fewer than two blocks: the layout holds no blocks and
// the spots are one grid.
blocklayout findblocks(const std::vector<spot>& spots, const std::vector<spotstatus>& status,
                       std::int32_t rows, std::int32_t columns, const fittedlattice& whole);

// The lattice of a block cut to one spot row or column, from its centres and the lattice of a
// neighbouring block: the step along the line and the origin fitted to the centres (trimmed as
// fitlattice trims), the other step the neighbour's, turned as the fitted step is turned from
// the neighbour's. The problem is set when fewer than two whole centres lie on the line.
latticefit guidedfit(const std::vector<centre>& centres, const fittedlattice& neighbour);

}  // namespace gridfit
