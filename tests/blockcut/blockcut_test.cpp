// The real blockcut on tiny scans and block lists: each block's crop with only its own cells,
// its lattice, the lines of the crops carried back, and the refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

// A scan of 4 rows and 6 columns, each value 10 * (row + 1) + column.
const std::string scan =
    "P2 6 4 255\n10 11 12 13 14 15\n20 21 22 23 24 25\n"
    "30 31 32 33 34 35\n40 41 42 43 44 45\n";

// Block 0: the 3 x 3 pixels at the top left, one spot of period 2 at (1, 1), all its cell.
// Block 1: the 4 x 3 pixels at the right, one spot at crop (1, 1): its cell ends at crop row 2.
const std::string list =
    "4 6\n"
    "0 0 0 1 1 3 3 1 1 2 0 0 2 2 2\n"
    "1 0 3 1 1 4 3 1 1 2 0 0 2 2 2\n";

TEST(blockcut, cut) {
  harness::scratch s;
  s.write("scan.pgm", scan);
  s.write("blocks.txt", list);
  ASSERT_EQ(::mkdir(s.path("crops").c_str(), 0777), 0);
  const harness::outcome o =
      harness::run("blockcut", {"cut", "scan.pgm", "blocks.txt", "crops"}, s.dir());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_EQ(s.read("crops/0/crop.pgm"),
            harness::writtenpgm(3, 3, {10, 11, 12, 20, 21, 22, 30, 31, 32}));
  // Row 3 lies outside the block's cell: the least of the cell's values fills it.
  EXPECT_EQ(s.read("crops/1/crop.pgm"),
            harness::writtenpgm(3, 4, {13, 14, 15, 23, 24, 25, 33, 34, 35, 13, 13, 13}));
  EXPECT_EQ(s.read("crops/1/lattice.txt"),
            "rows 4\ncolumns 3\noriginrow 1\norigincolumn 1\nrowsteprow 2\nrowstepcolumn 0\n"
            "columnsteprow 0\ncolumnstepcolumn 2\nspotheight 2\nspotwidth 2\n");
}

// A block turned 45 degrees: its cell is a diamond in the crop, the pixel centres within 1.5
// (rows plus columns) of the spot; the rest is the least of those values.
TEST(blockcut, turnedcells) {
  harness::scratch s;
  s.write("scan.pgm",
          "P2 5 5 255\n" + std::string("1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 18 19 "
                                       "20\n21 22 23 24 25\n"));
  // One spot at the centre, steps (1.5, 1.5) and (1.5, -1.5): a cell of half diagonal 1.5.
  s.write("blocks.txt", "5 5\n7 0 0 1 1 5 5 2 2 1.5 1.5 1.5 -1.5 2 2\n");
  const harness::outcome o =
      harness::run("blockcut", {"cut", "scan.pgm", "blocks.txt", "."}, s.dir());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(s.read("7/crop.pgm"),
            harness::writtenpgm(5, 5, {8,  8, 8, 8, 8,  8, 8, 8, 8, 8, 8, 12, 13,
                                       14, 8, 8, 8, 18, 8, 8, 8, 8, 8, 8, 8}));
}

// Lines of two crops: block 0 at the top left, block 1 three columns in and two rows down, each
// of 2 x 2 spots of period 2 from its crop's pixel 0, 0. Block 1's second h line lies a period
// beyond its spots, as the chain may train one in the room a turned block's crop has: left out.
TEST(blockcut, join) {
  harness::scratch s;
  for (const char* folder : {"b", "b/0", "b/1"})
    ASSERT_EQ(::mkdir(s.path(folder).c_str(), 0777), 0);
  s.write("blocks.txt", "5 6\n0 0 0 2 2 3 3 0 0 2 0 0 2 2 2\n1 2 3 2 2 3 3 0 0 2 0 0 2 2 2\n");
  s.write("b/0/grid.txt", "h 0 1 -1.5 1.5\nv 1 0 -0.5 0.5\n");
  s.write("b/1/grid.txt", "h 0 1 -1.5 1.5\nh 0 1 -3 3\nv 1 0.5 -1 0.5\n");
  const harness::outcome o =
      harness::run("blockcut", {"join", "blocks.txt", "b", "grid.txt"}, s.dir());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "blockcut: block 1: the h line of b/1/grid.txt at spot row 1.50 lies beyond the "
            "block's spots: left out\n");
  // Positions at the scan's middle row 2 and middle column 2.5.
  EXPECT_EQ(o.out,
            "h 0.000000 1.000000 -1.500000 1.500000 0\n"
            "v 1.000000 0.000000 -0.500000 0.500000 0\n"
            "h 0.000000 1.000000 -3.500000 3.500000 1\n"
            "v 1.000000 0.500000 -5.000000 4.000000 1\n");
}

TEST(blockcut, runs) {
  const std::string usage = "blockcut: usage: blockcut STEP ARGUMENTS...\n";
  const std::string wrong = "blockcut: no such step or wrong number of arguments\n" + usage;
  const std::vector<harness::golden> cases = {
      harness::row("no step").status(1).err(wrong),
      harness::row("cut without a folder").args({"cut", "a", "b"}).status(1).err(wrong),
      harness::row("a wrong channel")
          .args({"cut", "--channel", "pink", "a", "b", "c"})
          .status(1)
          .err("blockcut: --channel takes red, green, blue or luma\n"),
      harness::row("join, a block without its lines")
          .args({"join", "blocks.txt", "b", "grid.txt"})
          .given("blocks.txt", "5 6\n0 0 0 1 1 3 3 1 1 2 0 0 2 2 2\n")
          .status(2)
          .err("blockcut: cannot read b/0/grid.txt: No such file or directory\n"),
      harness::row("a crop outside the scan")
          .args({"join", "blocks.txt", "b", "grid.txt"})
          .given("blocks.txt", "5 6\n0 3 0 1 1 3 3 1 1 2 0 0 2 2 2\n")
          .status(2)
          .err("blockcut: blocks.txt: line 2: the crop of block 0 is not inside the scan\n"),
      harness::row("a block of parallel steps")
          .args({"join", "blocks.txt", "b", "grid.txt"})
          .given("blocks.txt", "5 6\n0 0 0 1 1 3 3 1 1 2 0 4 0 2 2\n")
          .status(2)
          .err("blockcut: blocks.txt: line 2: the row and column steps are parallel\n"),
      harness::row("a block line cut short")
          .args({"join", "blocks.txt", "b", "grid.txt"})
          .given("blocks.txt", "5 6\n0 0 0 1 1 3 3 1 1 2 0 0 2 2\n")
          .status(2)
          .err("blockcut: blocks.txt: line 2: a block is 15 numbers\n"),
      harness::row("a list without the scan's size")
          .args({"join", "blocks.txt", "b", "grid.txt"})
          .given("blocks.txt", "")
          .status(2)
          .err("blockcut: blocks.txt: line 1: not the scan's rows and columns\n"),
      harness::row("a scan of another size")
          .args({"cut", "scan.pgm", "blocks.txt", "."})
          .given("scan.pgm", scan)
          .given("blocks.txt", "5 6\n")
          .status(2)
          .err("blockcut: scan.pgm is 4x6, the block list is of 5x6\n"),
      // gridfind cuts a copy of the user's scan: its messages name the user's file.
      harness::row("a scan named by --name, after --channel")
          .args({"cut", "--channel", "luma", "--name", "data/a.pgm", "scan.pgm", "blocks.txt", "."})
          .given("scan.pgm", scan)
          .given("blocks.txt", "5 6\n")
          .status(2)
          .err("blockcut: data/a.pgm is 4x6, the block list is of 5x6\n"),
      harness::row("--name without the files")
          .args({"cut", "--name", "data/a.pgm", "scan.pgm", "blocks.txt"})
          .status(1)
          .err(wrong),
  };
  for (const harness::golden& c : cases) harness::expectgolden("blockcut", c);
}

}  // namespace
