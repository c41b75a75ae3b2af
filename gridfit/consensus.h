#pragma once
// The array among the spots of a lattice: spots of the lattice's size that only happen to lie
// near one of its cells (a fiducial, a letter of a label, a speck at the border, a piece of a
// scratch) lie apart from the array, and must neither widen the grid nor give it lines.

#include <cstdint>

#include "cells.h"

namespace gridfit {

// Cells of spots used or cut by the border, on the image, are linked when they lie within
// `clutterreach` cells of each other along both axes; a linked set holding fewer than
// `arrayshare` of the spots of the largest one becomes clutter, spot by spot.
constexpr std::int32_t clutterreach = 2;
constexpr double arrayshare = 0.25;
void markclutter(const fittedlattice& grid, std::int32_t rows, std::int32_t columns,
                 placement& places);

// Debris close to the array gives it ragged edges: an outermost spot row or column of the grid
// whose cells on the image hold fewer than `edgefill` of spots is trimmed, over and over, and
// its spots become clutter. A grid keeps at least two rows and two columns.
constexpr double edgefill = 0.25;
void trimedges(const fittedlattice& grid, std::int32_t rows, std::int32_t columns,
               placement& places);

}  // namespace gridfit
