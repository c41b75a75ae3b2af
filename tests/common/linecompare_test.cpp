// Where grid lines lie and how two grid files compare.

#include "linecompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "written.h"

namespace {

gridline h(double x, double r) {
  return {linefamily::horizontal, x, 1, r, -r};
}
gridline v(double y, double r) {
  return {linefamily::vertical, 1, y, r, -r};
}

TEST(linecompare, placeline) {
  struct row {
    linefamily family;
    lineequation line;
    std::int32_t rows, columns;
    std::optional<double> position;
  };
  const std::vector<row> cases = {
      // 21 rows and 31 columns: the middle row is 10, the middle column 15.
      {linefamily::horizontal, {0.1, 1, -20}, 21, 31, 18.5},
      {linefamily::vertical, {2, 1, -30}, 21, 31, 10},
      {linefamily::horizontal, {0, 1, -15.5}, 100, 201, 15.5},
      {linefamily::vertical, {1, 0.5, -20}, 11, 50, 17.5},  // at the middle row 5
      // Lines along their own family's axis cross its middle nowhere.
      {linefamily::horizontal, {1, 0, -3}, 21, 31, std::nullopt},
      {linefamily::vertical, {0, 1, -3}, 21, 31, std::nullopt},
      {linefamily::horizontal, {1, 0, -3}, 10, 10, std::nullopt},
      // One that crosses it out of reach of a double.
      {linefamily::horizontal, {1e300, 1e-300, 0}, 21, 31, std::nullopt},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::to_string(c.line.x) + " " + std::to_string(c.line.y));
    const std::optional<gridline> placed = placeline(c.family, c.line, c.rows, c.columns);
    ASSERT_EQ(placed.has_value(), c.position.has_value());
    if (!placed) continue;
    EXPECT_EQ(placed->family, c.family);
    EXPECT_EQ(placed->position, *c.position);
    EXPECT_EQ(placed->r, c.line.r);
  }
}

// boundeq's equation of a trained line, read back and placed in the image it was trained on.
TEST(linecompare, equationplaced) {
  struct row {
    linefamily family;
    std::int32_t rows, columns;
    std::string equation, grid;
  };
  const std::vector<row> cases = {
      {linefamily::horizontal, 31, 37, "x=0.000000\ny=1.000000\nr=-15.500000\n",
       "h 0.000000 1.000000 -15.500000 15.500000\n"},
      {linefamily::vertical, 21, 37, "x=1.000000\ny=0.100000\nr=-17.500000\n",
       "v 1.000000 0.100000 -17.500000 16.500000\n"},
      {linefamily::horizontal, 21, 37, "x=1.000000\ny=0.000000\nr=-17.500000\n", ""},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.equation);
    lineequation line;
    ASSERT_TRUE(readequation(c.equation, line));
    const std::optional<gridline> placed = placeline(c.family, line, c.rows, c.columns);
    EXPECT_EQ(written([&](textout& out) {
                if (placed) writegridline(out, *placed);
              }),
              c.grid);
  }
}

TEST(linecompare, endgapandnearest) {
  // 11 rows and 101 columns: a slant of 0.01 is 1 px over the width.
  EXPECT_EQ(crossing(h(0.01, -20), 100), 19);
  EXPECT_EQ(crossing(v(0.5, -20), 10), 15);
  EXPECT_EQ(endgap(h(0, -20), h(0.01, -20.5), 11, 101), 0.5);
  EXPECT_EQ(endgap(h(0, -20), h(-0.01, -20.5), 11, 101), 1.5);
  EXPECT_EQ(endgap(v(0, -20), v(0.1, -20), 11, 101), 1);  // at the last row 10
  // A line along its family's own axis is nowhere near another.
  const gridline along{linefamily::horizontal, 1, 0, -3, 0};
  EXPECT_EQ(endgap(along, along, 11, 101), std::numeric_limits<double>::infinity());

  const std::vector<gridline> others = {v(0, -20), h(0, -30), h(0, -21), h(0, -19)};
  std::optional<nearestline> found = nearest(h(0, -20), others, 11, 101);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->index, 2u);  // the first of the two 1 px away; the v line is of another family
  EXPECT_EQ(found->gap, 1);
  EXPECT_FALSE(nearest(v(0, -20), {h(0, -20)}, 11, 101));
  // Where lines of the two families meet, along each: the h line row = 0.5 column + 1 and the
  // v line column = 4 meet at (3, 4).
  const gridline slanted{linefamily::horizontal, -0.5, 1, -1, 0};
  EXPECT_EQ(meeting(slanted, v(0, -4)), 4);
  EXPECT_EQ(meeting(v(0, -4), slanted), 3);
  EXPECT_FALSE(meeting(h(0, -20), h(0, -30)));
  found = nearest(along, {along}, 11, 101);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->gap, std::numeric_limits<double>::infinity());
}

std::vector<std::string> texts(const comparison& result) {
  std::vector<std::string> all;
  for (const linewarning& w : result.warnings) all.push_back(w.text);
  return all;
}

TEST(linecompare, compare) {
  const sidenames names{"the chain", "gridfit"};
  // 11 rows and 101 columns.
  std::vector<gridline> lines = {h(0, -10), h(0, -20), h(0, -30), v(0, -50)};
  std::vector<gridline> reference = {h(0, -10.9), h(0.01, -20.5), h(0, -29)};
  // 10 ~ 10.9; 20 ~ the slanted line, 0.5 away at both ends; 30 ~ 29, exactly 1 px away.
  comparison result = compare(lines, reference, 11, 101, names);
  EXPECT_EQ(result.agreeing, 3u);
  EXPECT_EQ(texts(result),
            std::vector<std::string>{
                "the chain's v line at column 50.000000: gridfit has no line of its family"});
  // Each warning's place: the middle of a line without a match.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].row, 5);
  EXPECT_EQ(result.warnings[0].column, 50);

  // 21.2 is 0.7 from the slanted line at column 0 but 1.7 at column 100; 40 has no line.
  lines = {h(0, -10), h(0, -21.2)};
  reference = {h(0, -10.9), h(0.01, -20.5), h(0, -40)};
  result = compare(lines, reference, 11, 101, names);
  EXPECT_EQ(result.agreeing, 1u);
  EXPECT_EQ(texts(result),
            (std::vector<std::string>{
                "the chain's h line at row 21.200000: 1.700000 px from gridfit's nearest line, "
                "the h line at row 20.500000",
                "gridfit's h line at row 20.500000: the chain has no line within 1 px",
                "gridfit's h line at row 40.000000: the chain has no line within 1 px"}));

  // Their places: the end where the line lies farthest from its nearest, the middle of a line
  // the other side lacks (the middle column 50).
  ASSERT_EQ(result.warnings.size(), 3u);
  EXPECT_EQ(result.warnings[0].row, 21.2);
  EXPECT_EQ(result.warnings[0].column, 100);
  EXPECT_EQ(result.warnings[1].row, 20);
  EXPECT_EQ(result.warnings[1].column, 50);
  EXPECT_EQ(result.warnings[2].row, 40);
  EXPECT_EQ(result.warnings[2].column, 50);
  result = compare({v(0, -30)}, {}, 11, 101, names);
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].row, 5);
  EXPECT_EQ(result.warnings[0].column, 30);

  // A grid of blocks beside one of the whole scan: one warning, of no place.
  gridline inblock = h(0, -10);
  inblock.block = 0;
  result = compare({inblock}, {h(0, -10)}, 11, 101, names);
  EXPECT_EQ(texts(result),
            std::vector<std::string>{"the chain's grid is in 1 blocks, gridfit's lines are of the "
                                     "whole scan: not compared line by line"});
  EXPECT_TRUE(std::isnan(result.warnings[0].row));

  result = compare({}, {}, 11, 101, names);
  EXPECT_EQ(result.agreeing, 0u);
  EXPECT_TRUE(result.warnings.empty());
}

// A reference line of a warped lattice, straight at row 14 (the chord of its curve), whose
// curve bows 3 px down to row 17 at the middle column of an image of 31 rows and 101 columns.
// A straight line of the other side agrees when it lies within 1 px of the curve beyond those
// 3 px, wherever it lies against the reference's straight line.
TEST(linecompare, curves) {
  const sidenames names{"the chain", "gridfit"};
  gridcurve curve{linefamily::horizontal, 14, {}};
  for (double column = 0; column <= 100; column += 10)
    curve.points.push_back({14 + 0.0012 * column * (100 - column), column});
  // A v line whose curve lies beyond the image's rows: compared as its straight line.
  const gridcurve outside{linefamily::vertical, 50, {{-5, 50}, {40, 53}}};
  const std::vector<gridline> reference = {h(0, -14), v(0, -50)};
  struct row {
    std::vector<gridline> lines;
    std::vector<gridcurve> curves;
    std::size_t agreeing;
    std::vector<std::string> warnings;
    double row, column;  // the first warning's place
  };
  const std::vector<row> cases = {
      // Midway across the bow, 1.8 px from the straight line: no disagreement.
      {{h(0, -15.8), v(0, -50.5)}, {curve, outside}, 2, {}, 0, 0},
      // The same lines against the straight line alone.
      {{h(0, -15.8), v(0, -50.5)},
       {},
       1,
       {"the chain's h line at row 15.800000: 1.800000 px from gridfit's nearest line, the h "
        "line at row 14.000000",
        "gridfit's h line at row 14.000000: the chain has no line within 1 px"},
       15.8,
       0},
      // Below the curve's lowest point by 2.5 px more than its bow; the v line 1.5 px off its
      // straight line, its curve being out of the image.
      {{h(0, -19.5), v(0, -51.5)},
       {curve, outside},
       0,
       {"the chain's h line at row 19.500000: 2.500000 px beyond the bow of gridfit's nearest "
        "line, the curved h line at row 14.000000",
        "the chain's v line at column 51.500000: 1.500000 px from gridfit's nearest line, the v "
        "line at column 50.000000",
        "gridfit's h line at row 14.000000: the chain has no line within 1 px",
        "gridfit's v line at column 50.000000: the chain has no line within 1 px"},
       19.5,
       0},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.lines[0].position);
    const comparison result = compare(c.lines, reference, 31, 101, names, c.curves);
    EXPECT_EQ(result.agreeing, c.agreeing);
    EXPECT_EQ(texts(result), c.warnings);
    if (result.warnings.empty()) continue;
    EXPECT_DOUBLE_EQ(result.warnings[0].row, c.row);
    EXPECT_EQ(result.warnings[0].column, c.column);
  }
}

gridline inblock(gridline line, std::int32_t block) {
  line.block = block;
  return line;
}

// Two grids of blocks: each block's lines against the other side's of that block, over the
// block's extent, the columns 20 to 40 of gridfit's v lines for block 0's h lines.
TEST(linecompare, blocks) {
  const sidenames names{"the chain", "gridfit"};
  const std::vector<gridline> reference = {
      inblock(h(0, -10), 0), inblock(v(0, -20), 0), inblock(v(0, -40), 0),
      inblock(h(0, -10), 1), inblock(h(0, -20), 1), inblock(v(0, -70), 1),
  };
  // 0.04 a column: 0.4 px off at column 30, 1.2 px at column 50, 4 px at column 100.
  const std::vector<gridline> lines = {
      inblock(h(-0.04, -9.2), 0), inblock(v(0, -20.5), 0), inblock(v(0, -40), 0),
      inblock(h(0, -10), 1),      inblock(v(0, -72), 1),   inblock(h(0, -60), 2),
  };
  const comparison result = compare(lines, reference, 101, 101, names);
  EXPECT_EQ(result.agreeing, 4u);
  EXPECT_EQ(
      texts(result),
      (std::vector<std::string>{
          "block 1: the chain's v line at column 72.000000: 2.000000 px from gridfit's "
          "nearest line, the v line at column 70.000000",
          "block 1: gridfit's h line at row 20.000000: the chain has no line within 1 px",
          "block 1: gridfit's v line at column 70.000000: the chain has no line within 1 px",
          "block 2: the chain's h line at row 60.000000: gridfit has no line of its family"}));
  // The places, within the block's extent: the first end of the chain's v line of block 1 (rows
  // 10 to 20 of gridfit's h lines, equally far at both), gridfit's h line at column 70 (its only
  // v line), its v line at its middle row 15, and the chain's block 2 line at the image's middle
  // column (gridfit has no line there).
  ASSERT_EQ(result.warnings.size(), 4u);
  EXPECT_EQ(result.warnings[0].row, 10);
  EXPECT_EQ(result.warnings[0].column, 72);
  EXPECT_EQ(result.warnings[1].column, 70);
  EXPECT_EQ(result.warnings[2].row, 15);
  EXPECT_EQ(result.warnings[3].column, 50);

  // A block of gridfit's that the chain has no line of (cut by the border to too few spot rows
  // or columns to train): one warning for the block, at no place, not one for each line.
  std::vector<gridline> more = reference;
  more.push_back(inblock(h(0, -80), 3));
  more.push_back(inblock(h(0, -92), 3));
  const comparison lacking = compare(lines, more, 101, 101, names);
  EXPECT_EQ(lacking.agreeing, 4u);
  ASSERT_EQ(lacking.warnings.size(), 5u);
  EXPECT_EQ(lacking.warnings[4].text, "block 3: the chain has no lines of the block: not compared");
  EXPECT_TRUE(std::isnan(lacking.warnings[4].row));
}

}  // namespace
