// gridfit labels the masked image in place; its groups must be spotbox's: the same numbers on
// the same pixels and the same boxes in the same order.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gridfit.h"
#include "spotbox.h"

namespace {

// Compares labelgroups with spotbox's fill on a `rows` x `columns` image, row-major.
void expectspotboxgroups(std::int32_t rows, std::int32_t columns,
                         const std::vector<std::int32_t>& image) {
  spotgrids grids;
  ASSERT_TRUE(allocategrids(grids, rows, columns));
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < columns; ++c) {
      grids.image()[r][c] = image[static_cast<std::size_t>(r * columns + c)];
    }
  }
  // creategroups writes its labels over the pixels of grids, which is why the last loop reads
  // grids.image() as the wanted labels; findgrouplimits then fills in the boxes of the groups.
  grouping want = creategroups(grids);
  findgrouplimits(grids, want.groups);

  // labelgroups overwrites its input too, so it gets a copy of its own, packed with no gap between
  // rows.
  std::vector<std::int32_t> labelled = image;
  const std::vector<group> got = gridfit::labelgroups({labelled.data(), columns}, rows, columns);
  // Fatal, since the loop below indexes want.groups by the size of got.
  ASSERT_EQ(got.size(), want.groups.size());
  for (std::size_t n = 0; n < got.size(); ++n) {
    const group &a = got[n], &b = want.groups[n];
    // Groups come in label order from 1, as 0 marks a pixel that is off: got[0] has label 1.
    EXPECT_EQ(a.label, static_cast<std::int32_t>(n) + 1);
    // The inner parentheses keep the macro from splitting its arguments at the commas of the
    // braces.
    EXPECT_EQ(std::vector<int>({a.minrow, a.mincol, a.maxrow, a.maxcol}),
              std::vector<int>({b.minrow, b.mincol, b.maxrow, b.maxcol}))
        << "group " << n + 1;
  }
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < columns; ++c) {
      ASSERT_EQ(labelled[static_cast<std::size_t>(r * columns + c)], grids.image()[r][c])
          << "row " << r << ", column " << c;
    }
  }
}

// Turns rows of characters into row-major pixels: '.' is 0, '-' is -3 and any other character 200,
// so {"-..", "..-"} gives -3, 0, 0, 0, 0, -3. The rows must be equally long, as the caller takes
// the width from the first.
std::vector<std::int32_t> drawn(const std::vector<std::string>& art) {
  std::vector<std::int32_t> v;
  for (const std::string& row : art) {
    for (const char c : row) v.push_back(c == '.' ? 0 : c == '-' ? -3 : 200);
  }
  return v;
}

TEST(labelgroups, shapesasspotboxnumbersthem) {
  struct shapecase {
    const char* name;
    std::vector<std::string> art;
  };
  const shapecase cases[] = {
      {"all off", {"....", "...."}},
      {"all on", {"###", "###"}},
      {"single pixel", {"#"}},
      {"single row", {"##.#..###.#"}},
      {"single column", {"#", ".", "#", "#", ".", "#"}},
      {"diagonal neighbours join", {"#..", ".#.", "..#"}},
      {"anti-diagonal neighbours join", {"..#", ".#.", "#.."}},
      {"chessboard is one group", {"#.#.", ".#.#", "#.#.", ".#.#"}},
      {"negative values are on", {"-..", "..-"}},
      // Arms that meet below join sets found separately, the later ones first.
      {"a W joins three arms", {"#.#.#", "#.#.#", "#####"}},
      {"arms joined right to left", {"#...#.#", "#...#.#", "#..##.#", "#######"}},
      {"a comb joined at the bottom", {"#.#.#.#.#", "#.#.#.#.#", "#########"}},
      {"a group inside a ring", {"#####", "#...#", "#.#.#", "#...#", "#####"}},
      {"a spiral", {"#######", "......#", "#####.#", "#...#.#", "#.###.#", "#.....#", "#######"}},
      {"a later group starts left of an earlier one", {"...#", "..#.", "#...", "#..."}},
  };
  for (const shapecase& c : cases) {
    SCOPED_TRACE(c.name);
    expectspotboxgroups(static_cast<std::int32_t>(c.art.size()),
                        static_cast<std::int32_t>(c.art[0].size()), drawn(c.art));
  }
}

TEST(labelgroups, emptyimages) {
  std::vector<std::int32_t> none;
  // An empty vector's data() may be null, so labelgroups must return before it reads a pixel.
  EXPECT_TRUE(gridfit::labelgroups({none.data(), 0}, 0, 0).empty());
  EXPECT_TRUE(gridfit::labelgroups({none.data(), 0}, 3, 0).empty());
  EXPECT_TRUE(gridfit::labelgroups({none.data(), 5}, 0, 5).empty());
}

// Random images of every density, the ones near half full making long chains of joined sets.
TEST(labelgroups, matchesspotboxonrandomimages) {
  // The fixed seed and plain remainders, in place of library distributions, draw the same images
  // on every platform, so a trial number is enough to find a failing image again.
  std::mt19937 random(7);
  for (int trial = 0; trial < 2000; ++trial) {
    const bool large = trial % 50 == 0;
    const auto rows = static_cast<std::int32_t>(1 + random() % (large ? 300 : 30));
    const auto columns = static_cast<std::int32_t>(1 + random() % (large ? 300 : 30));
    // A percentage from 0 to 99: at 0 no pixel is on, at 99 about one in a hundred stays off.
    const auto density = random() % 100;
    std::vector<std::int32_t> image;
    for (std::int32_t n = 0; n < rows * columns; ++n) {
      // The 1 added keeps a pixel that is on from drawing 0.
      image.push_back(random() % 100 < density ? static_cast<std::int32_t>(random() % 255) + 1 : 0);
    }
    SCOPED_TRACE(trial);
    expectspotboxgroups(rows, columns, image);
    // A failed ASSERT leaves only the helper, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
