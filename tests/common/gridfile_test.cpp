/*
 * Holds the text form of grid lines to its rules from both sides. The writer is compared with what
 * printf gives for the same numbers. The reader is run in its two modes: the strict one refuses
 * the whole text at the first bad line, the skipping one passes over what it cannot use and keeps
 * the rest.
 */
#include "gridfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "written.h"

namespace {

TEST(gridfile, writesfixedsixdecimals) {
  // The numbers cover a negative zero, a value that rounds away to 0.000000, fives at the seventh
  // decimal and magnitudes far beyond the whole-number types.
  const std::vector<gridline> lines = {
      {linefamily::horizontal, -0.0, 1, -12.5, 12.5},
      {linefamily::vertical, 1, 1e-7, -123456789.0000005, 0.0000005},
      {linefamily::vertical, 0.1234565, -2.5e15, 3, -1e300},
  };
  std::string expected;
  for (const gridline& l : lines) {
    // -1e300 takes 309 characters in %f: the sign, 301 digits, the point and six decimals. The
    // buffer must hold that and the other fields.
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%c %f %f %f %f\n", familyletter(l.family), l.x, l.y, l.r,
                  l.position);
    expected += buf;
  }
  EXPECT_EQ(written([&](textout& out) {
              for (const gridline& l : lines) writegridline(out, l);
            }),
            expected);
  EXPECT_EQ(written([](textout& out) {
              writegridline(out, {linefamily::horizontal, 0, 1, -2, 2});
            }),
            "h 0.000000 1.000000 -2.000000 2.000000\n");
  // The sixth value is the block, written as a trailing field. Block 0 is a block like the others
  // and must not vanish as if none were given.
  EXPECT_EQ(written([](textout& out) {
              writegridline(out, {linefamily::vertical, 1, 0, -2, 2, 0});
              writegridline(out, {linefamily::vertical, 1, 0, -2, 2, 2147483647});
            }),
            "v 1.000000 0.000000 -2.000000 2.000000 0\nv 1.000000 0.000000 -2.000000 2.000000 "
            "2147483647\n");
}

// Lines of blocks carry their block; lines without one read as -1, in both readers.
TEST(gridfile, readsblocks) {
  const gridread read = readgrid("h 0 1 -2 2 0\nv 1 0 -3 3 11\n", gridothers::malformed);
  ASSERT_EQ(read.problem, "");
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lines[0].block, 0);
  EXPECT_EQ(read.lines[1].block, 11);
  EXPECT_EQ(readgrid("h 0 1 -2 2\n", gridothers::malformed).lines.at(0).block, -1);
  // The skipping reader passes over the block header line, reads a block that is no number as -1,
  // and keeps a line that lacks even its position.
  const gridread truth =
      readgrid("block 0 blockrow 0 blockcolumn 0\nh 0 1 -2 2 3\nv 1 0 -3 3 x\nh 0 1 -2\n",
               gridothers::skipped);
  ASSERT_EQ(truth.lines.size(), 3u);
  EXPECT_EQ(truth.lines[0].block, 3);
  EXPECT_EQ(truth.lines[1].block, -1);
  EXPECT_EQ(truth.lines[2].block, -1);
}

TEST(gridfile, readswhatitwrites) {
  // The reader takes more than the writer gives: a carriage return before the line feed, tabs and
  // repeated blanks between fields, exponents and a leading plus.
  const std::string text = "h -0.010000 1.000000 -12.345678 12.5\r\nv\t1 0  -7e1 +70\n";
  const gridread read = readgrid(text, gridothers::malformed);
  ASSERT_EQ(read.problem, "");
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lines[0].family, linefamily::horizontal);
  EXPECT_EQ(read.lines[0].x, -0.01);
  EXPECT_EQ(read.lines[0].y, 1.0);
  EXPECT_EQ(read.lines[0].r, -12.345678);
  EXPECT_EQ(read.lines[0].position, 12.5);
  EXPECT_EQ(read.lines[1].family, linefamily::vertical);
  EXPECT_EQ(read.lines[1].r, -70.0);
  EXPECT_EQ(read.lines[1].position, 70.0);
  EXPECT_TRUE(readgrid("", gridothers::malformed).lines.empty());
  EXPECT_EQ(readgrid("", gridothers::malformed).problem, "");
}

// A grid file that is not one grid line per line is refused as a whole, naming the first bad
// line.
TEST(gridfile, strictreaderrefuses) {
  struct badcase {
    const char* text;
    const char* problem;
  };
  // Fields are counted before the family is looked at, so the rowperiod line is reported as too
  // few fields. A block is bare digits up to 2147483647; +1 is refused although a coefficient may
  // carry a plus. 1e999 overflows a double and counts as not finite.
  const badcase cases[] = {
      {"h 1 2 3\n", "line 1: too few fields"},
      {"h 1 2 3 4 5 6\n", "line 1: too many fields"},
      {"h 1 2 3 4 x\n", "line 1: the block is no whole number"},
      {"h 1 2 3 4 -1\n", "line 1: the block is no whole number"},
      {"h 1 2 3 4 +1\n", "line 1: the block is no whole number"},
      {"h 1 2 3 4 2147483648\n", "line 1: the block is no whole number"},
      {"h 1 2 3 4 0\nv 1 2 3 4\n", "line 2: some lines have a block and some not"},
      {"h 1 2 3 4\nv 1 2 3 4 0\n", "line 2: some lines have a block and some not"},
      {"h 1 2 3 4\nH 1 2 3 4\n", "line 2: the family is neither h nor v"},
      {"hv 1 2 3 4\n", "line 1: the family is neither h nor v"},
      {"h 1 2 3x 4\n", "line 1: a coefficient is no finite number"},
      {"v inf 1 2 3\n", "line 1: a coefficient is no finite number"},
      {"v 1 nan 2 3\n", "line 1: a coefficient is no finite number"},
      {"v 1 2 3 1e999\n", "line 1: the position is no finite number"},
      {"h 1 2 3 4\n\nh 1 2 3 4\n", "line 2: too few fields"},
      {"rowperiod 12.000000\nh 1 2 3 4\n", "line 1: too few fields"},
  };
  for (const badcase& c : cases) {
    SCOPED_TRACE(c.text);
    const gridread read = readgrid(c.text, gridothers::malformed);
    EXPECT_EQ(read.problem, c.problem);
    // Good lines ahead of the bad one are dropped too.
    EXPECT_TRUE(read.lines.empty());
  }
}

// The skipping reader keeps the lines that give a family and three finite coefficients.
TEST(gridfile, skippingreaderkeepsgridlines) {
  // Four of the eight lines stay. A position that is missing or unreadable turns into NaN, which
  // equals nothing and so is tested with isnan; words after a good position are ignored.
  const gridread read = readgrid(
      "rowperiod 12.000000\nh 1 2 3 4\r\nv -0.5 1e-3 +7\nh 1 2\nh 1 2 3x 4\nv\tinf 1 2 3\n"
      "v 4 5 6 7 and more\nh 1 2 3 x\n",
      gridothers::skipped);
  EXPECT_EQ(read.problem, "");
  ASSERT_EQ(read.lines.size(), 4u);
  EXPECT_EQ(read.lines[0].family, linefamily::horizontal);
  EXPECT_EQ(read.lines[0].x, 1.0);
  EXPECT_EQ(read.lines[0].y, 2.0);
  EXPECT_EQ(read.lines[0].r, 3.0);
  EXPECT_EQ(read.lines[0].position, 4.0);
  EXPECT_EQ(read.lines[1].family, linefamily::vertical);
  EXPECT_EQ(read.lines[1].x, -0.5);
  EXPECT_EQ(read.lines[1].y, 1e-3);
  EXPECT_EQ(read.lines[1].r, 7.0);
  EXPECT_TRUE(std::isnan(read.lines[1].position));
  EXPECT_EQ(read.lines[2].position, 7.0);
  EXPECT_TRUE(std::isnan(read.lines[3].position));
}

}  // namespace
