// spotbox's size limits from sizefit's report: the rule, and the real sizelimits on small
// reports.

#include "sizelimits.h"

#include <gtest/gtest.h>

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

TEST(sizelimits, runs) {
  const std::string usage = "sizelimits: usage: sizelimits REPORT\n";
  const std::vector<golden> cases = {
      {"no argument", {}, {}, "", 1, "", usage, {}},
      {"two reports", {"a", "b"}, {}, "", 1, "", usage, {}},
      {"limits",
       {"sizes.txt"},
       {{"sizes.txt", "7.000000 0.774597\n5.000000 0.1 0 0 0 0\n"}},
       "",
       0,
       "4.676209 9.323791\n",
       "",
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
