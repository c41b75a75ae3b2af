#pragma once
// The spots of a lattice as they reach one image row, before blur and noise.

#include <cstdint>
#include <optional>
#include <vector>

#include "blocks.h"
#include "geometry.h"
#include "spotgen.h"
#include "spottruth.h"

namespace spotgen {

// The lattice of the image (with the columns it keeps when a second lattice takes the rest),
// and the second lattice of the same spots (its own periods, turn and seed, no warp).
params firstlattice(const params& p);
params secondlattice(const params& p);

class spotdrawer {
 public:
  explicit spotdrawer(const params& p);

  // Adds the spots at row r to `sums` (one per column), in the order of j, then i, ascending
  // for grids turned by at most 45 degrees; of i, then j, beyond.
  void draw(std::int32_t r, std::vector<double>& sums) const;

  // Spot (i, j) of a lattice not printed as blocks as it is drawn: false when it is left out;
  // else its centre, peak and the sum of what it adds to the image's pixels. `row` is a buffer
  // of the image's width, all 0, and left so.
  bool truth(std::int64_t i, std::int64_t j, truespot& spot, std::vector<double>& row) const;

 private:
  void alongcolumns(std::int32_t r, std::vector<double>& sums) const;
  void alongrows(std::int32_t r, std::vector<double>& sums) const;
  void trydraw(std::int64_t i, std::int64_t j, std::int32_t r, std::vector<double>& sums) const;
  double peakof(std::uint64_t n) const;
  void addspot(std::uint64_t n, point c, double dr, std::vector<double>& sums) const;
  // The share of the pixel at offset (dr, dc) from a disc's or ring's centre that it covers.
  double covered(double dr, double dc, double reachsq, double holesq) const;
  // The squared distance of offset (dr, dc) in the spot's own measure.
  double spotdistance(double dr, double dc) const;

  const params p_;
  const turn t_;
  const std::uint64_t missingkey_, peakkey_, sizekey_;
  const bool gauss_, elliptic_, sized_;
  const bool covering_;   // discs and rings by the share of each pixel they cover
  double maxreach_ = 0;   // the farthest any spot reaches, in pixels
  double findreach_ = 0;  // that plus the farthest the warp moves a spot
  std::optional<blockspots> blocks_;
};

}  // namespace spotgen
