// The warnings of a grid's cells: too many empty, and the patterns a wrong lattice leaves.

#include "warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A table of rows x columns cells, '.' an empty cell and 'o' a spot, row after row.
std::vector<spotrecord> cells(const std::vector<std::string>& picture) {
  // An empty picture gives an empty table, and a cell's place in the picture is its place in the
  // grid: the character at picture[1][2] becomes row 1, column 2, both counted from 0.
  std::vector<spotrecord> table;
  for (std::size_t r = 0; r < picture.size(); ++r) {
    for (std::size_t c = 0; c < picture[r].size(); ++c) {
      spotrecord record;
      record.gridrow = static_cast<std::int32_t>(r);
      record.gridcol = static_cast<std::int32_t>(c);
      // Only '.' makes a cell missing; any other character counts as a used spot.
      record.status = picture[r][c] == '.' ? spotstatus::missing : spotstatus::used;
      table.push_back(record);
    }
  }
  return table;
}

// The text begins with a space because each case puts its own count before it, as in "4 of 9" +
// toomany.
const std::string toomany =
    " cells are empty, more than a third: the spots may be too faint for the mask (try "
    "--threshold, or --invert for dark spots) or the lattice wrong";
const std::string checkerboard =
    "the empty cells form a checkerboard: the spots may lie on a lattice turned by 45 degrees "
    "from the one found";

// The lists are compared whole, so order counts: the share of empty cells comes first, then the
// pattern. In the last warned case four columns of four cells are empty, which makes 16, and one
// more cell in the second row makes 17 of 32. Two of 12 or 4 of 16 empty stay below a third and
// warn of nothing.
TEST(cellwarnings, patterns) {
  const struct {
    const char* name;
    std::vector<std::string> picture;
    std::vector<std::string> warnings;
  } cases[] = {
      {"a full grid", {"oooo", "oooo", "oooo"}, {}},
      {"a few cells empty", {"o.oo", "oooo", "oo.o"}, {}},
      {"four of nine empty, in a checkerboard",
       {"o.o", ".o.", "o.o"},
       {"4 of 9" + toomany, checkerboard}},
      {"a checkerboard: an axis-parallel reading of a 45-degree lattice",
       {"o.o.o.", ".o.o.o", "o.o.o.", ".o.o.o"},
       {"12 of 24" + toomany, checkerboard}},
      {"every other row empty",
       {"oooo", "....", "oooo", "....", "oooo"},
       {"8 of 20" + toomany,
        "every other spot row is empty: the row period may be twice the one found"}},
      {"every other column empty, a few spots missing too",
       {"o.o.o.o.", "o.o.o...", "o.o.o.o.", "o.o.o.o."},
       {"17 of 32" + toomany,
        "every other spot column is empty: the column period may be twice the one found"}},
      {"a quarter empty at random: no pattern", {"o.oo", "oo.o", ".ooo", "ooo."}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t rows = static_cast<std::int32_t>(c.picture.size());
    // The width is read off the first row, so a picture needs at least one row, and rows of equal
    // length.
    const std::int32_t columns = static_cast<std::int32_t>(c.picture[0].size());
    EXPECT_EQ(gridfit::cellwarnings(cells(c.picture), rows, columns), c.warnings);
    // Cells beyond the grid's rows and columns (border spots cut off) do not count.
    std::vector<spotrecord> beyond = cells(c.picture);
    // Row -1 lies outside the grid. If this record entered the total, "4 of 9" would become "4 of
    // 10" and the comparison below would fail.
    spotrecord cut;
    cut.gridrow = -1;
    cut.status = spotstatus::border;
    beyond.push_back(cut);
    EXPECT_EQ(gridfit::cellwarnings(beyond, rows, columns), c.warnings);
  }
}

}  // namespace
