// The lattice fit on tables of centres, and the line fits of rows and columns.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gridfit.h"

namespace {

using gridfit::centre;
using gridfit::point;

struct latticecase {
  const char* name;
  double rowperiod, columnperiod, degrees;
  int rows, columns;
};

constexpr double pi = 3.14159265358979323846;

// The centres of a rows x columns lattice turned clockwise by `degrees` about the first spot.
std::vector<centre> latticecentres(const latticecase& c, point first = {50, 60}) {
  const double a = c.degrees * pi / 180;
  std::vector<centre> centres;
  for (int i = 0; i < c.rows; ++i) {
    for (int j = 0; j < c.columns; ++j) {
      const double row = i * c.rowperiod, column = j * c.columnperiod;
      centres.push_back({{first.row + row * std::cos(a) + column * std::sin(a),
                          first.column - row * std::sin(a) + column * std::cos(a)}});
    }
  }
  return centres;
}

void expectsteps(const gridfit::latticefit& fit, const latticecase& c, double tolerance) {
  const double a = c.degrees * pi / 180;
  ASSERT_EQ(fit.problem, "");
  EXPECT_NEAR(fit.grid.rowstep.row, c.rowperiod * std::cos(a), tolerance);
  EXPECT_NEAR(fit.grid.rowstep.column, -c.rowperiod * std::sin(a), tolerance);
  EXPECT_NEAR(fit.grid.columnstep.row, c.columnperiod * std::sin(a), tolerance);
  EXPECT_NEAR(fit.grid.columnstep.column, c.columnperiod * std::cos(a), tolerance);
}

const latticecase lattices[] = {
    {"square", 16, 16, 0, 12, 14},
    {"unequal periods", 10, 14, 0, 15, 11},
    {"rows far apart", 40, 9, 0, 6, 30},
    {"period 6", 6, 6, 0, 30, 30},
    {"period 40", 40, 40, 0, 8, 8},
    {"turned 3 degrees", 13.5, 17.25, 3, 20, 20},
    {"turned -3 degrees", 16, 18, -3, 20, 20},
    {"turned 20 degrees", 12, 12, 20, 10, 10},
    {"two rows, two columns", 20, 20, 0, 2, 2},
};

TEST(fitlattice, exactlattices) {
  for (const latticecase& c : lattices) {
    SCOPED_TRACE(c.name);
    const std::vector<centre> centres = latticecentres(c);
    const gridfit::latticefit fit = gridfit::fitlattice(centres);
    expectsteps(fit, c, 1e-9);
    EXPECT_EQ(fit.inliers, static_cast<std::int64_t>(centres.size()));
    EXPECT_NEAR(fit.rms, 0, 1e-9);
    // Every centre in its own cell, the cells a whole rectangle.
    for (std::size_t n = 1; n < centres.size(); ++n) {
      EXPECT_EQ(fit.gridrow[n] - fit.gridrow[0], static_cast<int>(n) / c.columns);
      EXPECT_EQ(fit.gridcolumn[n] - fit.gridcolumn[0], static_cast<int>(n) % c.columns);
    }
  }
}

TEST(fitlattice, oneoutliermovesnothing) {
  const latticecase c{"square", 16, 16, 1, 10, 10};
  std::vector<centre> centres = latticecentres(c);
  centres[34].position.row += 4;  // a spot merged with a speck beside it
  const gridfit::latticefit fit = gridfit::fitlattice(centres);
  expectsteps(fit, c, 1e-9);
  EXPECT_FALSE(fit.inlier[34]);
  EXPECT_EQ(fit.inliers, 99);
}

TEST(fitlattice, missingrowandborderspots) {
  // Row 3 is missing; the spots of row 0 are cut by the border, so only their columns count,
  // and their rows are far off.
  const latticecase c{"square", 16, 18, 0.5, 8, 9};
  std::vector<centre> centres;
  for (const centre& k : latticecentres(c)) {
    const double i = std::round((k.position.row - 50) / 16);
    if (i == 3) continue;
    centre cut = k;
    if (i == 0) {
      cut.position.row += 3;
      cut.rowknown = false;
    }
    centres.push_back(cut);
  }
  const gridfit::latticefit fit = gridfit::fitlattice(centres);
  expectsteps(fit, c, 1e-9);
  EXPECT_EQ(fit.inliers, static_cast<std::int64_t>(centres.size()));
  EXPECT_EQ(fit.gridrow.back() - fit.gridrow.front(), 7);
}

TEST(fitlattice, noisycentres) {
  const latticecase c{"turned", 13.3, 17.3, -2, 30, 30};
  std::vector<centre> centres = latticecentres(c);
  // A fixed pseudo-random scatter of up to 0.1 px.
  unsigned state = 12345;
  for (centre& k : centres) {
    for (double* v : {&k.position.row, &k.position.column}) {
      state = state * 1103515245u + 12345u;
      *v += ((state >> 16) % 2001 - 1000.0) / 10000;
    }
  }
  const gridfit::latticefit fit = gridfit::fitlattice(centres);
  expectsteps(fit, c, 0.002);
  EXPECT_LT(fit.rms, 0.07);
}

TEST(fitlattice, nolattice) {
  const struct {
    const char* name;
    std::vector<centre> centres;
    const char* problem;
  } cases[] = {
      {"nothing", {}, "no whole spot"},
      {"one spot", {{{10, 10}}}, "a single whole spot"},
      {"one row", latticecentres({"", 16, 16, 0, 1, 10}), "the spots form a single row or column"},
      {"one column", latticecentres({"", 16, 16, 0, 10, 1}),
       "the spots form a single row or column"},
      {"only cut spots", {{{0, 10}, false, true}, {{0, 26}, false, true}}, "no whole spot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gridfit::fitlattice(c.centres).problem, c.problem);
  }
}

TEST(fitline, dropstheworstpointwhileitliesoff) {
  gridfit::spotline line;
  // row = 10 + 0.01 * column, one point 2 px off.
  std::vector<point> points = {{10, 0}, {10.2, 20}, {12.4, 40}, {10.6, 60}, {10.8, 80}};
  ASSERT_TRUE(gridfit::fitline(points, 0.1, line));
  EXPECT_NEAR(line.intercept, 10, 1e-12);
  EXPECT_NEAR(line.slope, 0.01, 1e-12);
  EXPECT_EQ(line.spots, 4);
  // Too few points left: no line.
  EXPECT_FALSE(gridfit::fitline({{10, 0}, {12, 20}, {10, 40}}, 0.1, line));
}

TEST(fitoffset, keepstheslopegiven) {
  gridfit::spotline line;
  // A short stretch of row = 10 + 0.01 * column, 0.02 px noisy, one point 2 px off: a free
  // slope would swing with the noise, the given one stays.
  std::vector<point> points = {{10.02, 0}, {10.03, 5}, {12.1, 10}, {10.13, 15}, {10.22, 20}};
  ASSERT_TRUE(gridfit::fitoffset(points, 0.1, 0.01, line));
  EXPECT_EQ(line.slope, 0.01);
  EXPECT_NEAR(line.intercept, 10, 1e-12);
  EXPECT_EQ(line.spots, 4);
  EXPECT_FALSE(gridfit::fitoffset({{10, 0}, {14, 20}}, 0.1, 0, line));
}

// The points of 6 spot rows and 6 spot columns of 12 spots on the lattice of period 10 from
// (5, 5), each coordinate moved by `noise(line, spot)` and each line by `stray(line)`.
template <typename N, typename S>
gridfit::linepoints latticepoints(N noise, S stray) {
  gridfit::linepoints points;
  points.rows.resize(6);
  points.columns.resize(6);
  for (int line = 0; line < 6; ++line) {
    for (int spot = 0; spot < 12; ++spot) {
      const double along = 5 + 10 * line + stray(line) + noise(line, spot);
      points.rows[static_cast<std::size_t>(line)].push_back({along, 5.0 + 10 * spot});
      points.columns[static_cast<std::size_t>(line)].push_back({along, 5.0 + 10 * spot});
    }
  }
  return points;
}

// The scatter of lines about the lattice is about 1 where their offsets are noise and far above
// the break-even where the lines stray by more than their spots' noise; exact or too short lines
// give none to weigh.
TEST(linescatter, weighsthestrayoflinesagainsttheirnoise) {
  const gridfit::fittedlattice grid{{5, 5}, {10, 0}, {0, 10}, nullptr};
  // Noise of deviation 0.3 that does not repeat from line to line.
  const auto noise = [](int line, int spot) {
    return 0.3 * std::sin(1.7 * spot + 2.3 * line + 0.4 * spot * line);
  };
  const auto none = [](int, int) { return 0.0; };
  const auto straight = [](int) { return 0.0; };
  const auto straying = [](int line) { return 0.2 * (line % 2 == 0 ? 1 : -1); };
  const double tolerance = 2;
  const double noisy = gridfit::linescatter(latticepoints(noise, straight), grid, tolerance);
  EXPECT_GT(noisy, 0);
  EXPECT_LT(noisy, gridfit::latticebreakeven);
  EXPECT_GT(gridfit::linescatter(latticepoints(noise, straying), grid, tolerance),
            2 * gridfit::latticebreakeven);
  EXPECT_EQ(gridfit::linescatter(latticepoints(none, straight), grid, tolerance), HUGE_VAL);
  // Spots beyond the tolerance are left out, and no line keeps three.
  EXPECT_EQ(gridfit::linescatter(latticepoints(noise, straight), grid, 0.01), HUGE_VAL);
}

// Lines from the lattice are its lines midway between cells, whatever the spots say, with the
// spots near them counted; lines from the rows follow a row that strays.
TEST(fitgaplines, fromthelatticeorfromtherows) {
  const gridfit::fittedlattice grid{{5, 5}, {10, 0}, {0, 10}, nullptr};
  const auto none = [](int, int) { return 0.0; };
  const auto third = [](int line) { return line == 2 ? 0.5 : 0.0; };
  const gridfit::linepoints points = latticepoints(none, third);
  const std::vector<gridfit::gapline> fromlattice =
      gridfit::fitgaplines(points, grid, 1, 60, 120, false, true);
  const std::vector<gridfit::gapline> fromrows =
      gridfit::fitgaplines(points, grid, 1, 60, 120, false, false);
  ASSERT_EQ(fromlattice.size(), 10u);
  ASSERT_EQ(fromrows.size(), 10u);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const std::size_t n = static_cast<std::size_t>(k);
    EXPECT_NEAR(fromlattice[n].intercept, 10 + 10.0 * k, 1e-12);
    EXPECT_EQ(fromlattice[n].slope, 0);
    EXPECT_EQ(fromlattice[n].spots, 24);
    EXPECT_EQ(fromlattice[n].fitted, 0);
    EXPECT_EQ(fromrows[n].fitted, 2);
    // The gaps beside the straying row move by half its stray.
    EXPECT_NEAR(fromrows[n].intercept, 10 + 10.0 * k + (k == 1 || k == 2 ? 0.25 : 0), 1e-12);
  }
}

TEST(latticelines, throughthecells) {
  gridfit::fittedlattice grid{{5, 7}, {16, -0.5}, {0.25, 18}, nullptr};
  const gridfit::spotline row = gridfit::latticerow(grid, 2);
  const gridfit::spotline column = gridfit::latticecolumn(grid, 3);
  for (const int k : {-1, 0, 4}) {
    const point onrow = grid.at(2, k), oncolumn = grid.at(k, 3);
    EXPECT_NEAR(row.intercept + row.slope * onrow.column, onrow.row, 1e-12);
    EXPECT_NEAR(column.intercept + column.slope * oncolumn.row, oncolumn.column, 1e-12);
  }
}

}  // namespace
