#include "gridwarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

TEST(gridwarpcore, sizelimits) {
  struct row {
    double mean, deviation, low, high;
  };
  const std::vector<row> cases = {
      {7, 0.5, 5.5, 8.5},  // three deviations
      {7, 0.1, 6, 8},      // at least one pixel step
      {7, 0, 6, 8},        // one size only
      {0.5, 0.5, 0, 2},    // never below 0
      {6, 2, 0, 12},       // exactly 0
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.mean);
    gridwarp::sizelimits limits = gridwarp::limitsfrom(c.mean, c.deviation);
    EXPECT_EQ(limits.low, c.low);
    EXPECT_EQ(limits.high, c.high);
  }
}

TEST(gridwarpcore, sizereport) {
  struct row {
    std::string report;
    bool good;
    double mean, deviation;
  };
  const std::vector<row> cases = {
      {"7.000000 0.774597\n5.000000 0.0 0.1 0.2 0.3 0.4\n", true, 7, 0.774597},
      {"7.000000 0.774597", true, 7, 0.774597},
      {" 7.000000\t0.774597 \n", true, 7, 0.774597},
      {"7.000000 -nan\n", false, 0, 0},
      {"7.000000\n0.774597\n", false, 0, 0},
      {"7.000000 0.774597 1\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.report);
    double mean = 0, deviation = 0;
    EXPECT_EQ(gridwarp::parsesizereport(c.report, mean, deviation), c.good);
    if (c.good) {
      EXPECT_EQ(mean, c.mean);
      EXPECT_EQ(deviation, c.deviation);
    }
  }
}

TEST(gridwarpcore, equation) {
  struct row {
    std::string text;
    bool good;
  };
  const std::vector<row> cases = {
      {"x=1.000000\ny=-0.000000\nr=-17.500000\n", true},
      {"x=1\ny=2\nr=3", false},          // a cut last line
      {"y=1\nx=2\nr=3\n", false},        // out of order
      {"x=1\ny=2\nr=3\nx=4\n", false},   // more after it
      {"x=1\ny=nan\nr=3\n", false},      // not finite
      {"x= 1\ny=2\nr=3\n", false},       // a blank in the number
      {"String a does not match expected b\n", false},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.text);
    lineequation line;
    EXPECT_EQ(gridwarp::parseequation(c.text, line), c.good);
  }
  lineequation line;
  ASSERT_TRUE(gridwarp::parseequation("x=1.000000\ny=-0.000000\nr=-17.500000\n", line));
  EXPECT_EQ(line.x, 1);
  EXPECT_TRUE(std::signbit(line.y));
  EXPECT_EQ(line.r, -17.5);
}

TEST(gridwarpcore, placeline) {
  // 21 rows and 31 columns: the middle row is 10, the middle column 15.
  auto h = gridwarp::placeline(linefamily::horizontal, {0.1, 1, -20}, 21, 31);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->position, 18.5);
  auto v = gridwarp::placeline(linefamily::vertical, {2, 1, -30}, 21, 31);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->position, 10);
  EXPECT_FALSE(gridwarp::placeline(linefamily::horizontal, {1, 0, -3}, 21, 31));
  EXPECT_FALSE(gridwarp::placeline(linefamily::vertical, {0, 1, -3}, 21, 31));
}

TEST(gridwarpcore, backgroundlevel) {
  std::vector<std::int32_t> pixels(100);
  for (int i = 0; i < 100; ++i) pixels[static_cast<std::size_t>(i)] = 99 - i;
  EXPECT_EQ(gridwarp::backgroundlevel(pixels.data(), pixels.size()), 4);  // rank 0.05 * 99
  std::int32_t one = -7;
  EXPECT_EQ(gridwarp::backgroundlevel(&one, 1), -7);
  EXPECT_EQ(gridwarp::backgroundlevel(nullptr, 0), 0);
}

lattice turnedgrid(double degrees, std::int32_t size) {
  const double turn = degrees * std::acos(-1.0) / 180;
  lattice grid;
  grid.rows = grid.columns = size;
  grid.originrow = grid.origincolumn = (size - 1) / 2.0;
  grid.rowsteprow = 4 * std::cos(turn), grid.rowstepcolumn = -4 * std::sin(turn);
  grid.columnsteprow = 4 * std::sin(turn), grid.columnstepcolumn = 4 * std::cos(turn);
  grid.spotheight = grid.spotwidth = 2;
  return grid;
}

// Turned by 45 degrees, the frame's corners lie outside the scan and take the background; its
// middle samples the scan's middle; a scan that is one value everywhere stays that value inside.
TEST(gridwarpcore, resampleturned) {
  lattice grid = turnedgrid(45, 9);
  normalframe frame;
  ASSERT_TRUE(normalise(grid, frame));
  std::vector<std::int32_t> scan(81, 50);
  scan[40] = 90;  // the middle
  std::vector<std::int32_t> out = gridwarp::resample(scan.data(), 9, 9, frame, 3);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.columns));
  auto at = [&](std::int32_t r, std::int32_t c) {
    return out[static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns) +
               static_cast<std::size_t>(c)];
  };
  EXPECT_EQ(at(0, 0), 3);
  EXPECT_EQ(at(frame.rows - 1, frame.columns - 1), 3);
  EXPECT_EQ(at(0, frame.columns - 1), 3);
  pixelpoint middle = apply(frame.fromscan, {4, 4});
  double weight = (1 - std::fabs(middle.row - std::round(middle.row))) *
                  (1 - std::fabs(middle.column - std::round(middle.column)));
  EXPECT_EQ(at(static_cast<std::int32_t>(std::lround(middle.row)),
               static_cast<std::int32_t>(std::lround(middle.column))),
            std::lround(50 + 40 * weight));
  for (std::int32_t r = 0; r < frame.rows; ++r)
    for (std::int32_t c = 0; c < frame.columns; ++c) {
      pixelpoint p = apply(frame.toscan, {static_cast<double>(r), static_cast<double>(c)});
      bool inside = p.row >= 0 && p.row <= 8 && p.column >= 0 && p.column <= 8;
      bool nearmiddle = std::fabs(p.row - 4) < 1 && std::fabs(p.column - 4) < 1;
      if (!nearmiddle) {
        EXPECT_EQ(at(r, c), inside ? 50 : 3) << r << " " << c;
      }
    }
}

// Lines of the frame come back to the scan through the turn and keep their family.
TEST(gridwarpcore, linesback) {
  lattice grid = turnedgrid(10, 101);
  normalframe frame;
  ASSERT_TRUE(normalise(grid, frame));
  // The h line midway below spot row 0 of the frame, and the v line right of spot column 0.
  gridline h{linefamily::horizontal, 0, 1, -(frame.originrow + 2), 0};
  gridline v{linefamily::vertical, 1, 0, -(frame.origincolumn + 2), 0};
  auto hback = gridwarp::lineinscan(h, frame, 101, 101);
  auto vback = gridwarp::lineinscan(v, frame, 101, 101);
  ASSERT_TRUE(hback && vback);
  EXPECT_EQ(hback->family, linefamily::horizontal);
  EXPECT_EQ(hback->y, 1);
  EXPECT_EQ(vback->x, 1);
  // Both pass through the scan point half a row step and half a column step from the origin.
  const double turn = 10 * std::acos(-1.0) / 180;
  double row = 50 + 2 * std::cos(turn), column = 50 - 2 * std::sin(turn);
  EXPECT_NEAR(hback->x * column + hback->y * row + hback->r, 0, 1e-9);
  row = 50 + 2 * std::sin(turn), column = 50 + 2 * std::cos(turn);
  EXPECT_NEAR(vback->x * column + vback->y * row + vback->r, 0, 1e-9);
  // The middle column 50 crosses the h line half a row step below the origin, slanted by the
  // turn: tan(10 degrees) per column.
  EXPECT_NEAR(hback->position, 50 + 2 / std::cos(turn), 1e-9);
  EXPECT_NEAR(hback->x, -std::tan(turn), 1e-12);
}

TEST(gridwarpcore, compare) {
  auto h = [](double x, double r) { return gridline{linefamily::horizontal, x, 1, r, -r}; };
  auto v = [](double y, double r) { return gridline{linefamily::vertical, 1, y, r, -r}; };
  // 11 rows and 101 columns.
  std::vector<gridline> lines = {h(0, -10), h(0, -20), h(0, -30), v(0, -50)};
  std::vector<gridline> reference = {h(0, -10.9), h(0.01, -20.5), h(0, -29)};
  // 10 ~ 10.9; 20 ~ the slanted line, 0.5 away at both ends; 30 ~ 29, exactly 1 px away.
  gridwarp::comparison result = gridwarp::compare(lines, reference, 11, 101);
  EXPECT_EQ(result.agreeing, 3u);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"v line at column 50.000000: no reference line of its family"});
  // Each warning's place: the middle of a line without a match.
  ASSERT_EQ(result.places.size(), 1u);
  EXPECT_EQ(result.places[0].row, 5);
  EXPECT_EQ(result.places[0].column, 50);

  // 21.2 is 0.7 from the slanted line at column 0 but 1.7 at column 100; 40 has no line.
  lines = {h(0, -10), h(0, -21.2)};
  reference = {h(0, -10.9), h(0.01, -20.5), h(0, -40)};
  result = gridwarp::compare(lines, reference, 11, 101);
  EXPECT_EQ(result.agreeing, 1u);
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                "h line at row 21.200000: 1.700000 px from the nearest reference line, the h line "
                "at row 20.500000",
                "reference h line at row 20.500000: no line within 1 px",
                "reference h line at row 40.000000: no line within 1 px"}));
  // The end where the line lies farther from its nearest, the middle of a reference line.
  ASSERT_EQ(result.places.size(), 3u);
  EXPECT_EQ(result.places[0].row, 21.2);
  EXPECT_EQ(result.places[0].column, 100);
  EXPECT_NEAR(result.places[1].row, 20, 1e-12);
  EXPECT_EQ(result.places[1].column, 50);
  EXPECT_EQ(result.places[2].row, 40);
  EXPECT_EQ(result.places[2].column, 50);

  result = gridwarp::compare({}, {}, 11, 101);
  EXPECT_EQ(result.agreeing, 0u);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_TRUE(result.places.empty());
}

}  // namespace
