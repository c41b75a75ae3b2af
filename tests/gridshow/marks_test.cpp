// gridshow's marks on the picture to judge a grid by: each spot's beside it in the colour of its
// status, a ring for a weak one, the objects of the clutter table, the places where a second
// grid disagrees, and the refused lattice of a failed scan.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "picturetest.h"
#include "scene.h"
#include "sheet.h"

namespace {

using namespace picturetest;

// Each status in its colour, in the pixel beside the top left corner of its spot's box, where
// the mark is drawn; every pixel of every box as it is without the marks: nothing covers a
// spot. The missing cell's ring leaves its middle alone too.
TEST(gridshowpicture, marksbesidethespots) {
  const ppmimage marked = drawn({"--spots", "spots.txt", "--lattice", "lattice.txt"});
  const ppmimage bare = drawn({"--lattice", "lattice.txt"});
  ASSERT_GE(marked.rows, imagerows);
  struct markcase {
    box b;
    spotstatus status;
  };
  for (const markcase& m : {markcase{usedbox, spotstatus::used},
                            {borderbox, spotstatus::border},
                            {oddbox, spotstatus::odd},
                            {outlierbox, spotstatus::outlier},
                            {clutterbox, spotstatus::clutter}}) {
    SCOPED_TRACE(gridshow::statusword(m.status));
    EXPECT_EQ(marked.at(m.b.minrow - 2, m.b.mincol - 2), rgb(gridshow::statusshade(m.status)));
    for (int r = m.b.minrow; r <= m.b.maxrow; ++r) {
      for (int c = m.b.mincol; c <= m.b.maxcol; ++c) {
        EXPECT_EQ(marked.at(r, c), bare.at(r, c)) << r << ", " << c;
      }
    }
  }
  // Each status its own colour: clutter is not taken for a spot off its cell.
  for (int a = 0; a < spotstatuses; ++a) {
    for (int b = a + 1; b < spotstatuses; ++b) {
      EXPECT_NE(rgb(gridshow::statusshade(static_cast<spotstatus>(a))),
                rgb(gridshow::statusshade(static_cast<spotstatus>(b))))
          << a << ", " << b;
    }
  }
  EXPECT_EQ(marked.at(10, 40), bare.at(10, 40));
  EXPECT_TRUE(grey(bare.at(10, 40)));
  EXPECT_GT(marked.at(10, 42).red, bare.at(10, 42).red + 50) << "the ring of the missing cell";
  // The lines in their colours, the spots of the scan stretched white.
  EXPECT_GT(marked.at(16, 2).red, marked.at(16, 2).blue);
  EXPECT_GT(marked.at(2, 45).blue, marked.at(2, 45).red);
  EXPECT_EQ(bare.at(10, 10), (gridshow::colour{255, 255, 255}));
}

// A weak spot's mark is a ring in the colour of its status beside the box, the scan showing in
// its middle; where the spots lie too close for the marks of the used ones, the weak ones are
// still marked, and so are the cells without a spot.
TEST(gridshowpicture, weakspotsringed) {
  const gridshow::colour used = rgb(gridshow::statusshade(spotstatus::used));
  // The ring's middle lies at (4.5, 24.5), 3.5 px above and left of the box's corner (8, 28):
  // pixel (4, 24) is inside the ring, (1, 24) on it.
  const std::string fine =
      "rows 40\ncolumns 60\noriginrow 10\norigincolumn 10\nrowsteprow 5\nrowstepcolumn 0\n"
      "columnsteprow 0\ncolumnstepcolumn 5\nspotheight 3\nspotwidth 3\n";
  const ppmimage bare = drawn({"--lattice", "lattice.txt"});
  for (const std::string& grid : {latticetext, fine}) {
    SCOPED_TRACE(grid == fine ? "spots 5 px apart" : "spots 10 px apart");
    const ppmimage marked = drawn({"--spots", "spots.txt", "--lattice", "fine.txt"}, image,
                                  "image.pgm grid.txt", {{"fine.txt", grid}});
    EXPECT_EQ(marked.at(4, 24), bare.at(4, 24));
    EXPECT_TRUE(closeto(marked.at(1, 24), used, 40)) << marked.at(1, 24);
    EXPECT_TRUE(closeto(marked.at(4, 21), used, 40)) << marked.at(4, 21);
    for (int r = weakbox.minrow; r <= weakbox.maxrow; ++r) {
      for (int c = weakbox.mincol; c <= weakbox.maxcol; ++c) {
        EXPECT_EQ(marked.at(r, c), bare.at(r, c)) << r << ", " << c;
      }
    }
    // The used spot that is not weak: marked with a disc, but among spots 5 px apart.
    EXPECT_EQ(marked.at(usedbox.minrow - 2, usedbox.mincol - 2) == used, grid != fine);
    if (grid != fine) continue;
    // There the missing cell's ring, about (10.5, 40.5), is too small for dashes: it is whole,
    // the pixels on its four sides each lit, where dashes would leave two of them bare.
    for (const auto& [r, c] : {std::pair{10, 39}, {10, 41}, {9, 40}, {11, 40}}) {
      EXPECT_GT(marked.at(r, c).red, bare.at(r, c).red + 30) << r << ", " << c;
    }
  }
}

// The places where the second grid disagrees, ringed and numbered in the order of gridcompare's
// warnings: the chain's v line at column 47 is 2 px from gridfit's 45 (its first end
// counts), then gridfit's v line at 45 has no line of the chain near it (its middle).
TEST(gridshowpicture, warningsnumbered) {
  const ppmimage p =
      drawn({"--reference", "reference.txt", "--lattice", "lattice.txt", "--legend"});
  EXPECT_EQ(p.at(7, 45), rgb(gridshow::warningshade)) << "the top of the ring about (19.5, 45)";
  EXPECT_TRUE(grey(p.at(19, 45 - 16))) << "outside it";
  gridshow::scene s;
  s.reference = {gridline{}};
  s.warnings = {{0, 47}, {19.5, 45}};
  EXPECT_EQ(gridshow::captionwords(s, 1), std::vector<std::string>{"2 warnings"});
}

// A scan without a grid: the cells of the refused lattice crossed, the spots found marked.
TEST(gridshowpicture, afailedscan) {
  const ppmimage failed = drawn({"--failed", "the spots form a single row or column", "--spots",
                                 "spots.txt", "--lattice", "lattice.txt", "--legend"},
                                image, "image.pgm /dev/null");
  // Cell (1, 3) lies at row 20, column 40, clear of every spot.
  EXPECT_EQ(failed.at(20, 40), rgb(gridshow::rejectedshade));
  EXPECT_EQ(failed.at(usedbox.minrow - 2, usedbox.mincol - 2),
            rgb(gridshow::statusshade(spotstatus::used)));
  const ppmimage found = drawn({"--spots", "spots.txt", "--lattice", "lattice.txt", "--legend"});
  EXPECT_TRUE(grey(found.at(20, 40)));
}

// gridfit's clutter table, given apart from the spot table, is drawn as the same objects among
// the spots would be: marked in clutter's colour whatever else the table says of them (an odd
// size), in the legend, not counted as spots found. An object larger than a mark is framed
// too, outside its box.
TEST(gridshowpicture, thecluttertable) {
  constexpr box large{3, 49, 14, 57};
  std::string withoutclutter = spots;
  withoutclutter.erase(withoutclutter.find(clutterrecord), clutterrecord.size());
  const std::map<std::string, std::string> tables = {
      {"spots-only.txt", withoutclutter},
      {"spots-large.txt", spots + record(large, "clutter", "clutter")},
      {"clutter.txt", tableheader + record(clutterbox, "odd", "odd,clutter") +
                          record(large, "odd", "odd,clutter")}};
  const std::vector<std::string> shown = {"--lattice", "lattice.txt", "--legend", "--name", "s"};
  std::vector<std::string> together = shown, apart = shown, none = shown;
  together.insert(together.end(), {"--spots", "spots-large.txt"});
  apart.insert(apart.end(), {"--spots", "spots-only.txt", "--clutter", "clutter.txt"});
  none.insert(none.end(), {"--spots", "spots-only.txt"});
  const ppmimage one = drawn(together, image, "image.pgm grid.txt", tables);
  const ppmimage two = drawn(apart, image, "image.pgm grid.txt", tables);
  EXPECT_EQ(one.rows, two.rows);
  EXPECT_TRUE(one.pixels == two.pixels);
  const ppmimage without = drawn(none, image, "image.pgm grid.txt", tables);
  EXPECT_FALSE(without.pixels == two.pixels);
  const gridshow::colour clutter = rgb(gridshow::statusshade(spotstatus::clutter));
  EXPECT_EQ(two.at(clutterbox.minrow - 2, clutterbox.mincol - 2), clutter);
  // The large object's frame: its top edge dashed from (1.5, 47.5), its box itself bare.
  EXPECT_EQ(two.at(1, 49), clutter);
  EXPECT_TRUE(grey(without.at(1, 49)));
  for (int r = large.minrow; r <= large.maxrow; ++r) {
    for (int c = large.mincol; c <= large.maxcol; ++c) {
      EXPECT_EQ(two.at(r, c), without.at(r, c)) << r << ", " << c;
    }
  }
  // The small one has no frame: the pixel below its mark, beside its box, is bare.
  EXPECT_EQ(two.at(clutterbox.minrow + 2, clutterbox.mincol - 2),
            without.at(clutterbox.minrow + 2, clutterbox.mincol - 2));
}

}  // namespace
