#include "spottable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "written.h"

namespace {

const std::string plainheader =
    "gridrow\tgridcol\trow\tcolumn\tminrow\tmincol\tmaxrow\tmaxcol\tpixels\tintensity\t"
    "background\tstatus";

// A table of blocks has a last column with each record's block, read back; a table of one grid
// has none.
TEST(spottable, blockcolumn) {
  spotrecord spot;
  spot.row = 5.5;
  spot.column = 6.25;
  spot.maxrow = 1;
  spot.maxcol = 2;
  spot.pixels = 6;
  spot.intensity = 300;
  spot.background = 20;
  spotrecord empty;
  empty.gridcol = 1;
  empty.status = spotstatus::missing;
  const std::string plain = written([&](textout& out) { writespottable(out, {spot, empty}); });
  EXPECT_EQ(plain, plainheader + "\n0\t0\t5.5000\t6.2500\t0\t0\t1\t2\t6\t300.00\t20.00\tused\n" +
                       "0\t1\t0.0000\t0.0000\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tmissing\n");
  spot.block = 0;
  empty.block = 7;
  const std::string blocks = written([&](textout& out) { writespottable(out, {spot, empty}); });
  EXPECT_EQ(blocks, plainheader +
                        "\tblock\n0\t0\t5.5000\t6.2500\t0\t0\t1\t2\t6\t300.00\t20.00\tused\t0\n" +
                        "0\t1\t0.0000\t0.0000\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tmissing\t7\n");
  const spottableread read = readspottable(blocks);
  ASSERT_EQ(read.problem, "");
  ASSERT_EQ(read.spots.size(), 2u);
  EXPECT_EQ(read.spots[0].block, 0);
  EXPECT_EQ(read.spots[1].block, 7);
  EXPECT_EQ(readspottable(plain).spots.at(0).block, -1);

  const struct {
    const char* name;
    std::string text;
  } bad[] = {
      {"a block under the plain header",
       plainheader + "\n0\t0\t5.5\t6.25\t0\t0\t1\t2\t6\t300\t20\tused\t0\n"},
      {"no block under the block header",
       plainheader + "\tblock\n0\t0\t5.5\t6.25\t0\t0\t1\t2\t6\t300\t20\tused\n"},
      {"a negative block",
       plainheader + "\tblock\n0\t0\t5.5\t6.25\t0\t0\t1\t2\t6\t300\t20\tused\t-1\n"},
      {"a block that is no number",
       plainheader + "\tblock\n0\t0\t5.5\t6.25\t0\t0\t1\t2\t6\t300\t20\tused\tb\n"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readspottable(c.text).problem, "line 2: not a spot record");
  }
  EXPECT_EQ(readspottable(plainheader + "\tblocks\n").problem, "line 1: not the spot table header");
}

}  // namespace
