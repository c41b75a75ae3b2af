/*
 * Checks labelling, box finding and the acceptance rule by calling spotbox's functions directly.
 * Images come from text art or value lists through gridsof; creategroups labels them and
 * findgrouplimits then fills in the boxes of the groups it returned, on the same grids. Results
 * are compared with hand-made tables and, for 3000 random images, with a plain recursive fill that
 * serves as the model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "art.h"
#include "spotbox.h"

namespace {

// Here xdim counts rows and ydim columns, and values run row by row. A count of 0 or less skips
// the loops, so such shapes may come with an empty list. EXPECT_TRUE is used because a fatal
// assertion cannot stand in a function that returns a value.
spotgrids gridsof(std::int32_t xdim, std::int32_t ydim, const std::vector<int>& values) {
  spotgrids g;
  EXPECT_TRUE(allocategrids(g, xdim, ydim));
  for (std::int32_t r = 0; r < xdim; ++r)
    for (std::int32_t c = 0; c < ydim; ++c) g.image()[r][c] = values[std::size_t(r * ydim + c)];
  return g;
}

// The column count is taken from the first row, so the rows must be equally long or the pixels
// would shift.
spotgrids gridsof(const std::vector<std::string>& art) {
  return gridsof(static_cast<std::int32_t>(art.size()), artcolumns(art), artvalues(art));
}

// Labels the image and finds the boxes, as the program does.
grouping measured(spotgrids& g) {
  // Labelling must come first, as the limits are filled into the groups it creates.
  grouping result = creategroups(g);
  findgrouplimits(g, result.groups);
  return result;
}

std::vector<std::int32_t> labels(const grouping& result) {
  std::vector<std::int32_t> l;
  for (const group& b : result.groups) l.push_back(b.label);
  return l;
}

// The scan goes row by row and gives a number to each pixel not yet visited, on or off. Filling a
// group also visits the off pixels around it, and these use up no number. With one corner pixel on
// in a 3 x 3 image, label 1 visits four pixels, the other five take 2 to 6, and the next label is
// 7.
TEST(creategroups, labelsasthescanhandsthemout) {
  struct labelcase {
    const char* name;
    std::vector<std::string> art;
    std::vector<std::int32_t> labels;
    std::int32_t nextlabel;
  };
  // Row 0 takes labels 1 to 8 and the first pixel of row 1 takes 9, so the block gets 10. Its fill
  // visits the off pixels around it, leaving row 7 for 11 to 18 and 19 as the next label.
  const std::vector<std::string> eight = {"........", ".######.", ".######.", ".######.",
                                          ".######.", ".######.", "........", "........"};
  const labelcase cases[] = {
      {"off pixels advance the counter", {".9..9"}, {2, 4}, 5},
      {"a corner pixel marks its neighbours", {"#..", "...", "..."}, {1}, 7},
      {"eight by eight", eight, {10}, 19},
      {"diagonal neighbours join", {"#.", ".#"}, {1}, 2},
      {"an off column separates", {"#..#", "#..#"}, {1, 3}, 4},
      {"all off", {"....", "....", "...."}, {}, 13},
      {"all on", {"###", "###"}, {1}, 2},
      {"negative values are on", {".-", ".."}, {2}, 3},
      {"single column", {"#", ".", ".", "#", "#"}, {1, 3}, 4},
      {"chessboard is one group", {"#.#.", ".#.#", "#.#."}, {1}, 2},
      {"a U is one group found at its left arm", {"#.#", "#.#", "###"}, {1}, 2},
  };
  for (const labelcase& c : cases) {
    SCOPED_TRACE(c.name);
    spotgrids g = gridsof(c.art);
    grouping result = creategroups(g);
    EXPECT_EQ(labels(result), c.labels);
    EXPECT_EQ(result.nextlabel, c.nextlabel);
  }
}

TEST(creategroups, emptyimages) {
  for (auto [xdim, ydim] : {std::pair{0, 5}, {-3, 5}, {4, 0}, {0, -1}}) {
    spotgrids g = gridsof(xdim, ydim, {});
    grouping result = measured(g);
    EXPECT_TRUE(result.groups.empty());
    EXPECT_EQ(result.nextlabel, 1);
  }
}

TEST(allocategrids, refusesimpossibleshapes) {
  spotgrids g;
  EXPECT_FALSE(allocategrids(g, 1, -1));
  EXPECT_FALSE(allocategrids(g, 65536, 32768));  // 2^31 pixels: the labels would overflow
  // The product, 4 * 10^18, fits a signed 64-bit integer but not a 32-bit one, where it could wrap
  // to a harmless-looking count.
  EXPECT_FALSE(allocategrids(g, 2000000000, 2000000000));
}

// A group as large as the image needs no call depth.
TEST(creategroups, wholeimageisonegroup) {
  const std::int32_t side = 4000;
  spotgrids g = gridsof(0, 0, {});
  // Replaces the empty grids with 16 million pixels. The assertion must be fatal, since the next
  // line writes into the rows.
  ASSERT_TRUE(allocategrids(g, side, side));
  for (std::int32_t r = 0; r < side; ++r) std::fill(g.image()[r], g.image()[r] + side, 255);
  grouping result = measured(g);
  ASSERT_EQ(result.groups.size(), 1u);
  EXPECT_EQ(result.groups[0].label, 1);
  EXPECT_EQ(result.nextlabel, 2);
  EXPECT_EQ(result.groups[0].maxrow, side - 1);
  EXPECT_EQ(result.groups[0].maxcol, side - 1);
}

// The labelling, transcribed literally: a recursive fill over a label grid and one box entry
// per label value.
struct reference {
  int xdim, ydim;
  std::vector<int> image, label;
  // Kept apart from label because an off pixel is visited yet keeps label 0.
  std::vector<char> visited;

  void propagate(int row, int col, int l) {
    if (row >= xdim || row < 0 || col >= ydim || col < 0) return;
    const std::size_t p = std::size_t(row * ydim + col);
    if (visited[p]) return;
    // Marked before the off test, so off neighbours use up no later label, and before the
    // recursion, which would otherwise never end.
    visited[p] = 1;
    if (image[p] == 0) return;
    label[p] = l;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) propagate(row + dr, col + dc, l);
  }

  ::grouping run() {
    label.assign(image.size(), 0);
    visited.assign(image.size(), 0);
    int nextlabel = 1;
    for (int r = 0; r < xdim; ++r)
      for (int c = 0; c < ydim; ++c)
        if (!visited[std::size_t(r * ydim + c)]) propagate(r, c, nextlabel++);
    // Boxes start inside out, so the first pixel sets all four sides. A label spent on an off
    // pixel keeps minrow at xdim and is left out below.
    std::vector<group> table(std::size_t(nextlabel), group{0, xdim, ydim, -1, -1});
    for (int r = 0; r < xdim; ++r)
      for (int c = 0; c < ydim; ++c) {
        const int l = label[std::size_t(r * ydim + c)];
        if (l == 0) continue;
        group& b = table[std::size_t(l)];
        b.minrow = std::min(b.minrow, r), b.mincol = std::min(b.mincol, c);
        b.maxrow = std::max(b.maxrow, r), b.maxcol = std::max(b.maxcol, c);
      }
    ::grouping result{{}, nextlabel};
    for (int l = 0; l < nextlabel; ++l) {
      table[std::size_t(l)].label = l;
      if (table[std::size_t(l)].minrow < xdim) result.groups.push_back(table[std::size_t(l)]);
    }
    return result;
  }
};

TEST(creategroups, matchestheliteralrecursivefill) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 3000; ++trial) {
    // At most 24 x 24 = 576 pixels, which keeps the model's recursion shallow.
    const int xdim = 1 + int(random() % 24), ydim = 1 + int(random() % 24);
    const auto density = random() % 100;
    reference ref{xdim, ydim, {}, {}, {}};
    for (int i = 0; i < xdim * ydim; ++i) {
      const bool on = random() % 100 < density;
      // The | 1 makes the value odd, so an on pixel is never 0: a drawn 0 becomes 1 and -2 becomes
      // -1.
      ref.image.push_back(on ? (int(random() % 511) - 255) | 1 : 0);
    }
    SCOPED_TRACE(trial);
    spotgrids g = gridsof(xdim, ydim, ref.image);
    grouping got = measured(g);
    grouping want = ref.run();
    EXPECT_EQ(got.nextlabel, want.nextlabel);
    ASSERT_EQ(got.groups.size(), want.groups.size());
    for (std::size_t i = 0; i < got.groups.size(); ++i) {
      const group &a = got.groups[i], &b = want.groups[i];
      EXPECT_EQ(std::vector<int>({a.label, a.minrow, a.mincol, a.maxrow, a.maxcol}),
                std::vector<int>({b.label, b.minrow, b.mincol, b.maxrow, b.maxcol}));
    }
  }
}

// Size is the diagonal in pixel steps and ratio the shorter side over the longer in pixels: 4 x 5
// gives sqrt(9 + 16) = 5 and 0.8. The ratio must exceed 0.8 even with limits off, while a size
// equal to a limit is kept.
TEST(accept, measuresandlimits) {
  const sizelimits defaults, nolimits{false, 3, 20}, exactly29{true, 29, 29}, zero{true, 0, 0};
  struct boxcase {
    const char* name;
    group box;
    sizelimits limits;
    double size, ratio;
    bool kept;
  };
  const boxcase cases[] = {
      {"4 x 5 is exactly 0.8", {1, 0, 0, 3, 4}, defaults, 5, 0.8, false},
      {"5 x 6", {1, 0, 0, 4, 5}, defaults, std::sqrt(41.0), 5.0 / 6.0, true},
      {"single pixel, limits", {1, 7, 7, 7, 7}, defaults, 0, 1, false},
      {"single pixel, no limits", {1, 7, 7, 7, 7}, nolimits, 0, 1, true},
      {"single pixel, limits 0 0", {1, 7, 7, 7, 7}, zero, 0, 1, true},
      {"2 x 2 at limits 0 0", {1, 0, 0, 1, 1}, zero, std::sqrt(2.0), 1, false},
      {"21 x 22 at 29 29", {1, 0, 0, 20, 21}, exactly29, 29, 21.0 / 22.0, true},
      {"3 x 3 below 3", {1, 2, 2, 4, 4}, defaults, std::sqrt(8.0), 1, false},
      {"4 x 4", {1, 2, 2, 5, 5}, defaults, std::sqrt(18.0), 1, true},
      {"17 x 17 above 20", {1, 0, 0, 16, 16}, defaults, std::sqrt(512.0), 1, false},
      {"long and thin, no limits", {1, 0, 0, 0, 9}, nolimits, 9, 0.1, false},
  };
  for (const boxcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groupsize(c.box), c.size);
    EXPECT_EQ(groupratio(c.box), c.ratio);
    EXPECT_EQ(accept(c.box, c.limits), c.kept);
  }
  // The 4 x 4 box passes the default limits, so only the not-a-number limits can refuse it.
  const float nan = std::nanf("");
  EXPECT_FALSE(accept({1, 2, 2, 5, 5}, sizelimits{true, nan, nan}));
}

}  // namespace
