#pragma once
// The lattice's own basis, read from the data: the two shortest independent steps between
// neighbouring centres (a reduced, Lagrange-Gauss basis), at any turn.

#include <vector>

#include "centrehash.h"
#include "spots.h"

namespace gridfit {

// The reduced basis of the lattice of `points` from the steps to their nearest neighbours: the
// shortest step that many centres share, and the shortest shared step not parallel to it,
// reduced so that neither can be shortened by the other. Steps of clutter (specks, labels,
// frames) are shared by few centres and do not count. The step that runs closer to the image's
// columns (down) is the rowstep, its row above 0; the other the columnstep, its column above 0:
// beyond a turn of 45 degrees the lattice's spot rows are read as its columns. False when the
// centres share no two independent steps (a single row or column).
bool reducedbasis(const std::vector<point>& points, const centrehash& hash, point& rowstep,
                  point& columnstep);

}  // namespace gridfit
