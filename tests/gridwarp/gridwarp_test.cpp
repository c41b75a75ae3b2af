#include "gridwarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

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
// middle samples the scan's middle; a scan that is one value everywhere stays that value inside,
// but where a pixel's mirror image through its cell's spot centre lies outside the scan.
TEST(gridwarpcore, resampleturned) {
  lattice grid = turnedgrid(45, 9);
  normalframe frame;
  ASSERT_TRUE(normalise(grid, frame));
  std::vector<std::int32_t> scan(81, 50);
  scan[40] = 90;  // the middle
  std::vector<std::int32_t> out = gridwarp::resample(scan.data(), 9, 9, frame, 3);
  ASSERT_EQ(out.size(),
            static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.columns));
  auto at = [&](std::int32_t r, std::int32_t c) {
    return out[static_cast<std::size_t>(r) * static_cast<std::size_t>(frame.columns) +
               static_cast<std::size_t>(c)];
  };
  EXPECT_EQ(at(0, 0), 3);
  EXPECT_EQ(at(frame.rows - 1, frame.columns - 1), 3);
  EXPECT_EQ(at(0, frame.columns - 1), 3);
  point middle = apply(frame.fromscan, {4, 4});
  const auto nearrow = static_cast<std::int32_t>(std::lround(middle.row));
  const auto nearcolumn = static_cast<std::int32_t>(std::lround(middle.column));
  point sampled =
      apply(frame.toscan, {static_cast<double>(nearrow), static_cast<double>(nearcolumn)});
  double weight = (1 - std::fabs(sampled.row - 4)) * (1 - std::fabs(sampled.column - 4));
  EXPECT_EQ(at(nearrow, nearcolumn), std::lround(50 + 40 * weight));
  auto inscan = [](point p) { return p.row >= 0 && p.row <= 8 && p.column >= 0 && p.column <= 8; };
  for (std::int32_t r = 0; r < frame.rows; ++r)
    for (std::int32_t c = 0; c < frame.columns; ++c) {
      point p = apply(frame.toscan, {static_cast<double>(r), static_cast<double>(c)});
      point mirror = apply(
          frame.toscan, {2 * gridwarp::cellcentre(r, frame.firstrow, frame.rowperiod) - r,
                         2 * gridwarp::cellcentre(c, frame.firstcolumn, frame.columnperiod) - c});
      bool inside = inscan(p) && inscan(mirror);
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

}  // namespace
