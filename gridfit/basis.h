#pragma once
// The lattice's own basis, read from the data: the two shortest independent steps between
// neighbouring centres (a reduced, Lagrange-Gauss basis), at any turn.

#include <vector>

#include "centrehash.h"
#include "spots.h"

namespace gridfit {

// A step that several centres share: the mean of the steps within `sametolerance` of a
// candidate's length of it, and how many they are.
constexpr double sametolerance = 0.2;
struct sharedstep {
  point step;
  std::size_t support = 0;
};

// The steps of `steps` within the tolerance of `c`, their mean in the order of `steps`.
sharedstep gather(const std::vector<point>& steps, point c);

// gather on one set of steps for many candidates, each result to the bit the plain one: the
// candidates of one lattice step gather the same steps, in the same order, so each result is
// kept with the reach of the steps it gathered (the farthest of them and the nearest of the
// rest) and given again to every later candidate that provably gathers those same steps.
class stepgatherer {
 public:
  explicit stepgatherer(const std::vector<point>& steps);
  sharedstep operator()(point c);

 private:
  struct gathered {
    point centre;
    double farthest = 0, nearestout = 0;  // of the steps gathered, of the others
    sharedstep result;
  };
  const std::vector<point>& steps_;
  bool finite_ = true;  // a step of NaN would be gathered by the plain test alone
  std::vector<gathered> known_;
};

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
