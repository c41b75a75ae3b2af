// spotbox's size limits from sizefit's report: the rule, and the real sizelimits on small
// reports.

#include "sizelimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

TEST(sizelimits, rule) {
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
    const sizelimits::limits limits = sizelimits::limitsfrom(c.mean, c.deviation);
    EXPECT_EQ(limits.low, c.low);
    EXPECT_EQ(limits.high, c.high);
  }
}

// The lattice's spots bound the limits: spots 9 across midway between pixel centres cover 10
// pixels, 9 steps a side, size 9 sqrt 2; two pixels lost on either side leave 5 steps.
TEST(sizelimits, spotsizes) {
  const sizelimits::limits spots = sizelimits::spotsizes(9, 9);
  EXPECT_DOUBLE_EQ(spots.low, 4.5 * std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(spots.high, 1.5 * 9 * std::sqrt(2.0));
  // Spots 3 across: a box of 2 x 2 pixels, one step a side, passes; a single pixel does not.
  EXPECT_DOUBLE_EQ(sizelimits::spotsizes(3, 3).low, 0.5 * std::sqrt(2.0));
  struct row {
    sizelimits::limits fitted, held;
  };
  const std::vector<row> cases = {
      {{7, 12}, {7, 12}},            // within
      {{0.5, 12}, {spots.low, 12}},  // crumbs of spots below
      {{7, 30}, {7, spots.high}},    // specks merged into blocks above
      {{20, 30}, spots},             // nowhere near: the lattice's alone
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.fitted.low);
    const sizelimits::limits held = sizelimits::within(c.fitted, spots);
    EXPECT_EQ(held.low, c.held.low);
    EXPECT_EQ(held.high, c.held.high);
  }
}

TEST(sizelimits, runs) {
  const std::string usage = "sizelimits: usage: sizelimits REPORT [LATTICE]\n";
  // Round spots 8.8 across, 16 apart: at least 4.3 steps a side in the frame, size 6.08.
  const std::string lattice =
      "rows 100\ncolumns 100\noriginrow 8\norigincolumn 8\nrowsteprow 16\nrowstepcolumn 0\n"
      "columnsteprow 0\ncolumnstepcolumn 16\nspotheight 8.8\nspotwidth 8.8\n";
  const std::vector<golden> cases = {
      {"no argument", {}, {}, "", 1, "", usage, {}},
      {"three arguments", {"a", "b", "c"}, {}, "", 1, "", usage, {}},
      {"limits",
       {"sizes.txt"},
       {{"sizes.txt", "7.000000 0.774597\n5.000000 0.1 0 0 0 0\n"}},
       "",
       0,
       "4.676209 9.323791\n",
       "",
       {}},
      {"limits held to the lattice's spots",
       {"sizes.txt", "lattice.txt"},
       {{"sizes.txt", "7.000000 2.000000\n"}, {"lattice.txt", lattice}},
       "",
       0,
       "6.081118 13.000000\n",
       "",
       {}},
      {"a lattice that cannot be read",
       {"sizes.txt", "none.txt"},
       {{"sizes.txt", "7.000000 2.000000\n"}},
       "",
       2,
       "",
       "sizelimits: cannot read none.txt: No such file or directory\n",
       {}},
      {"limits of one size, from standard input",
       {"-"},
       {},
       "0.500000 0.000000\n",
       0,
       "0.000000 1.500000\n",
       "",
       {}},
      {"no report",
       {"sizes.txt"},
       {{"sizes.txt", ""}},
       "",
       2,
       "",
       "sizelimits: sizes.txt does not start with a mean and a deviation\n",
       {}},
      {"a missing report",
       {"none.txt"},
       {},
       "",
       2,
       "",
       "sizelimits: cannot read none.txt: No such file or directory\n",
       {}},
  };
  for (const golden& c : cases) harness::expectgolden("sizelimits", c);
}

}  // namespace
