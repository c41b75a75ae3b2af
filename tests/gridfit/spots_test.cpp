// Spot centres on tiny images, and the grid built from measured spots: which gap lines exist at
// the borders, and a bent row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "gridfit.h"

namespace {

using gridfit::spot;

TEST(measurespots, weightedcentreabovearobustbackground) {
  // A 3 x 3 group on a background of 10, with one bright unmasked pixel in the ring that the
  // median ignores; the weights above the background are 10 10 10 / 10 30 50 / 10 10 10.
  const std::vector<std::int32_t> grey = {
      90, 10, 10, 10, 10,  //
      10, 20, 20, 20, 10,  //
      10, 20, 40, 60, 10,  //
      10, 20, 20, 20, 10,  //
      10, 10, 10, 10, 10,
  };
  std::vector<std::int32_t> labels(25, 0);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) labels[static_cast<std::size_t>(r * 5 + c)] = 1;
  }
  const std::vector<spot> spots =
      gridfit::measurespots({grey.data(), 5}, {labels.data(), 5}, 5, 5, {{7, 1, 1, 3, 3}});
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_EQ(spots[0].background, 10);
  EXPECT_EQ(spots[0].pixels, 9);
  EXPECT_EQ(spots[0].intensity, 150);
  EXPECT_DOUBLE_EQ(spots[0].centroid.row, 2);
  EXPECT_DOUBLE_EQ(spots[0].centroid.column, 340.0 / 150);
  EXPECT_FALSE(spots[0].rowcut);
  EXPECT_FALSE(spots[0].columncut);
}

TEST(measurespots, bordersanddimpixels) {
  // Two groups in one row of 6: one cut by the left border, one whose first pixel lies below
  // the background and weighs nothing. Each one's ring is the 0-labelled pixels beside it.
  const std::vector<std::int32_t> grey = {30, 50, 12, 8, 40, 12};
  const std::vector<std::int32_t> labels = {1, 1, 0, 2, 2, 0};
  const std::vector<spot> spots = gridfit::measurespots({grey.data(), 6}, {labels.data(), 6}, 1, 6,
                                                        {{1, 0, 0, 0, 1}, {5, 0, 3, 0, 4}});
  ASSERT_EQ(spots.size(), 2u);
  EXPECT_TRUE(spots[0].rowcut);  // a single row touches both the top and the bottom
  EXPECT_TRUE(spots[0].columncut);
  EXPECT_EQ(spots[0].background, 12);
  EXPECT_DOUBLE_EQ(spots[0].centroid.column, 38.0 / 56);
  EXPECT_EQ(spots[1].background, 12);
  EXPECT_EQ(spots[1].intensity, 28);
  EXPECT_DOUBLE_EQ(spots[1].centroid.column, 4);
}

TEST(measurespots, noring) {
  // A group covering the whole image has no unmasked pixel around it: the middle of its box.
  const std::vector<std::int32_t> grey = {5, 5, 5, 5};
  const std::vector<std::int32_t> labels = {1, 1, 1, 1};
  const std::vector<spot> spots =
      gridfit::measurespots({grey.data(), 2}, {labels.data(), 2}, 2, 2, {{1, 0, 0, 1, 1}});
  EXPECT_DOUBLE_EQ(spots[0].centroid.row, 0.5);
  EXPECT_DOUBLE_EQ(spots[0].centroid.column, 0.5);
}

// A sampled Gaussian spot, masked where a threshold cuts it, at sub-pixel places across a pixel:
// the mask keeps more of the spot on the side the place leans to, which pulls the centroid of
// the masked pixels; the centre from the window about it does not move with the pixel grid.
TEST(measurespots, centrewithoutpixelbias) {
  constexpr std::int32_t side = 21;
  constexpr double deviation = 1, peak = 200, background = 20, threshold = 60;
  double worstcentroid = 0;
  for (const double phase : {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}) {
    SCOPED_TRACE(phase);
    const double row = 10 + phase, column = 10 - phase / 2;
    std::vector<std::int32_t> grey, labels;
    for (std::int32_t r = 0; r < side; ++r) {
      for (std::int32_t c = 0; c < side; ++c) {
        const double d2 = (r - row) * (r - row) + (c - column) * (c - column);
        const double v = background + peak * std::exp(-d2 / (2 * deviation * deviation));
        grey.push_back(static_cast<std::int32_t>(std::lround(v * 100)));
        labels.push_back(v >= threshold ? 1 : 0);
      }
    }
    const std::vector<group> groups = gridfit::labelgroups({labels.data(), side}, side, side);
    ASSERT_EQ(groups.size(), 1u);
    const std::vector<spot> spots =
        gridfit::measurespots({grey.data(), side}, {labels.data(), side}, side, side, groups);
    EXPECT_NEAR(spots[0].centre.row, row, 0.01);
    EXPECT_NEAR(spots[0].centre.column, column, 0.01);
    worstcentroid = std::max({worstcentroid, std::fabs(spots[0].centroid.row - row),
                              std::fabs(spots[0].centroid.column - column)});
  }
  EXPECT_GT(worstcentroid, 0.05);  // the fault the window mends
}

// measurespots adds up each group's pixels within its box, or in one pass over the image when
// the boxes nest deeply; either way every sum must be the one pass's, bit for bit.
TEST(measurespots, sumsasonepassovertheimage) {
  struct layout {
    const char* name;
    std::int32_t side;
    bool rings;  // concentric square rings, whose boxes cover the image several times over
  };
  const layout layouts[] = {{"random groups", 40, false}, {"nested rings", 61, true}};
  std::mt19937 random(11);
  for (const layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const std::int32_t side = l.side;
    std::vector<std::int32_t> grey, labels;
    for (std::int32_t r = 0; r < side; ++r) {
      for (std::int32_t c = 0; c < side; ++c) {
        const std::int32_t ring = std::min(std::min(r, c), std::min(side - 1 - r, side - 1 - c));
        const bool on = l.rings ? ring % 2 == 0 : random() % 3 == 0;
        grey.push_back(static_cast<std::int32_t>(random() % 200));
        labels.push_back(on ? 1 : 0);
      }
    }
    const std::vector<group> groups = gridfit::labelgroups({labels.data(), side}, side, side);
    const std::vector<spot> spots =
        gridfit::measurespots({grey.data(), side}, {labels.data(), side}, side, side, groups);
    std::vector<double> intensity(groups.size()), rowsum(groups.size()), columnsum(groups.size());
    std::vector<std::int64_t> pixels(groups.size());
    for (std::int32_t r = 0; r < side; ++r) {
      for (std::int32_t c = 0; c < side; ++c) {
        const std::int32_t number = labels[static_cast<std::size_t>(r * side + c)];
        if (number == 0) continue;
        const std::size_t n = static_cast<std::size_t>(number) - 1;
        const double w =
            std::max(0.0, grey[static_cast<std::size_t>(r * side + c)] - spots[n].background);
        ++pixels[n];
        intensity[n] += w;
        rowsum[n] += w * r;
        columnsum[n] += w * c;
      }
    }
    ASSERT_GT(groups.size(), 1u);
    for (std::size_t n = 0; n < groups.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(spots[n].pixels, pixels[n]);
      EXPECT_EQ(spots[n].intensity, intensity[n]);
      if (intensity[n] > 0) {
        EXPECT_EQ(spots[n].centroid.row, rowsum[n] / intensity[n]);
        EXPECT_EQ(spots[n].centroid.column, columnsum[n] / intensity[n]);
      }
    }
  }
}

// A measured spot of radius 3 at (row, column) in an image `rows` x `columns`, cut where it
// crosses the border; a cut spot's centre is the middle of what is left of its box.
spot makespot(double row, double column, int rows, int columns) {
  spot s;
  const int r0 = static_cast<int>(std::floor(row)) - 3, r1 = static_cast<int>(std::ceil(row)) + 3;
  const int c0 = static_cast<int>(std::floor(column)) - 3,
            c1 = static_cast<int>(std::ceil(column)) + 3;
  s.box = {0, std::max(r0, 0), std::max(c0, 0), std::min(r1, rows - 1), std::min(c1, columns - 1)};
  s.rowcut = r0 <= 0 || r1 >= rows - 1;
  s.columncut = c0 <= 0 || c1 >= columns - 1;
  s.pixels = static_cast<std::int64_t>(s.box.maxrow - s.box.minrow + 1) *
             (s.box.maxcol - s.box.mincol + 1);
  s.intensity = 100;
  s.centre = {s.rowcut ? (s.box.minrow + s.box.maxrow) / 2.0 : row,
              s.columncut ? (s.box.mincol + s.box.maxcol) / 2.0 : column};
  return s;
}

std::vector<double> positions(const gridfit::gridresult& g, char family) {
  std::vector<double> out;
  for (const gridfit::gapline& l : g.lines) {
    if (l.family == family) out.push_back(l.position);
  }
  return out;
}

TEST(buildgrid, gaplinesattheborders) {
  // Spot rows at 2, 18, ..., 98 of a 101-row image: the first is cut by the top border but its
  // centre is inside. Spot columns at -6 (groups cut by the left border, centres outside),
  // 10, ..., 90, and 106 (outside, not drawn).
  const int rows = 101, columns = 100;
  std::vector<spot> spots;
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      const double row = 2 + 16 * i, column = -6 + 16 * j;
      if (column + 3 >= 0) spots.push_back(makespot(row, column, rows, columns));
    }
  }
  const gridfit::gridresult g = gridfit::buildgrid(spots, rows, columns, {});
  ASSERT_EQ(g.problem, "");
  const std::vector<double> h = positions(g, 'h'), v = positions(g, 'v');
  ASSERT_EQ(h.size(), 6u);
  ASSERT_EQ(v.size(), 5u);
  for (std::size_t k = 0; k < h.size(); ++k)
    EXPECT_NEAR(h[k], 10 + 16.0 * static_cast<double>(k), 1e-9);
  for (std::size_t k = 0; k < v.size(); ++k)
    EXPECT_NEAR(v[k], 18 + 16.0 * static_cast<double>(k), 1e-9);
  // The cut top row takes its line from the lattice; the row below is fitted.
  EXPECT_EQ(g.lines[0].fitted, 1);
  EXPECT_EQ(g.lines[1].fitted, 2);
  EXPECT_EQ(g.missing, 0);
}

TEST(buildgrid, bentrowandmissingspots) {
  // Row 3 lies 0.4 px low: the gaps beside it move by half that. Two spots are missing.
  const int rows = 128, columns = 128;
  std::vector<spot> spots;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      if ((i == 5 && j == 2) || (i == 6 && j == 6)) continue;
      spots.push_back(makespot(8 + 16 * i + (i == 3 ? 0.4 : 0), 8 + 16 * j, rows, columns));
    }
  }
  const gridfit::gridresult g = gridfit::buildgrid(spots, rows, columns, {});
  ASSERT_EQ(g.problem, "");
  const std::vector<double> h = positions(g, 'h');
  ASSERT_EQ(h.size(), 7u);
  for (std::size_t k = 0; k < h.size(); ++k) {
    const double shift = k == 2 || k == 3 ? 0.2 : 0;
    EXPECT_NEAR(h[k], 16 + 16.0 * static_cast<double>(k) + shift, 1e-9) << k;
  }
  EXPECT_EQ(g.missing, 2);
  const auto missing = std::count_if(g.table.begin(), g.table.end(), [](const spotrecord& r) {
    return r.status == spotstatus::missing && r.gridrow == 5 && r.gridcol == 2;
  });
  EXPECT_EQ(missing, 1);
}

TEST(buildgrid, refusals) {
  const int rows = 64, columns = 64;
  std::vector<spot> lattice;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) lattice.push_back(makespot(8 + 16 * i, 8 + 16 * j, rows, columns));
  }
  std::vector<spot> onerow(lattice.begin(), lattice.begin() + 4);
  std::vector<spot> blob = lattice;
  blob[0].pixels = rows * columns / 4;
  const struct {
    const char* name;
    std::vector<spot> spots;
    gridfit::gridoptions options;
    gridfit::gridoutcome outcome;
    const char* problem;
  } cases[] = {
      {"no spots", {}, {}, gridfit::gridoutcome::nospots, "no spots in the masked image"},
      {"one row",
       onerow,
       {},
       gridfit::gridoutcome::nogrid,
       "no grid: the spots form a single row or column"},
      {"a blob of a quarter of the image",
       blob,
       {},
       gridfit::gridoutcome::merged,
       "one group covers 25% of the image: the spots are merged with the background"},
      {"half the hinted period",
       lattice,
       {32, 16},
       gridfit::gridoutcome::contradicted,
       "the spot rows lie 16.00 px apart, not 32.00 as hinted"},
      {"columns 11% off the hint",
       lattice,
       {16, 18},
       gridfit::gridoutcome::contradicted,
       "the spot columns lie 16.00 px apart, not 18.00 as hinted"},
      {"a hint within 10%", lattice, {15, 17.5}, gridfit::gridoutcome::found, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const gridfit::gridresult g = gridfit::buildgrid(c.spots, rows, columns, c.options);
    EXPECT_EQ(g.outcome, c.outcome);
    EXPECT_EQ(g.problem, c.problem);
  }
}

}  // namespace
