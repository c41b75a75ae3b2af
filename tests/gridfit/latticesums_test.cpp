// The lattice fit's sums taken the fast way are the plain ones, bit for bit, on many inputs:
// cells small and large, up to and past the bound where whole numbers stop being exact in
// double, with centres of every mix of known coordinates.

#include "latticesums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using gridfit::normalequations;

void expectsame(const normalequations& got, const normalequations& want) {
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got.a[r][k], want.a[r][k]) << r << ", " << k;
    EXPECT_EQ(got.b[r], want.b[r]) << r;
  }
}

TEST(sumlattice, asaddedplainly) {
  struct spread {
    const char* name;
    std::int64_t largest;  // cells from -largest to largest
    int centres;
    bool allatend;  // every cell at (largest, largest), every centre chosen
  };
  const spread spreads[] = {
      {"a few cells", 3, 50, false},
      {"a scan's cells", 500, 3000, false},
      {"at the bound: two cells of 2^26", std::int64_t{1} << 26, 2, false},
      {"past the bound: three cells of 2^26", std::int64_t{1} << 26, 3, false},
      // Sums of (2^25 + 1)^2 added in double round from ten terms on.
      {"just past the bound, every sum rounded", (std::int64_t{1} << 25) + 1, 12, true},
      {"the largest cells", INT32_MAX, 40, false},
  };
  std::mt19937_64 random(5);
  for (const spread& s : spreads) {
    SCOPED_TRACE(s.name);
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<gridfit::centre> centres;
      std::vector<std::int32_t> gridrow, gridcolumn;
      gridfit::marks chosen;
      std::uniform_int_distribution<std::int64_t> cell(-s.largest, s.largest);
      std::uniform_real_distribution<double> position(-100, 5000);
      for (int n = 0; n < s.centres; ++n) {
        gridfit::centre c;
        c.position = {position(random), position(random)};
        c.rowknown = random() % 5 != 0;
        c.columnknown = random() % 5 != 0;
        centres.push_back(c);
        // The first and last cells reach the spread's ends, so that the bound is met exactly.
        const bool end = n == 0 || n + 1 == s.centres;
        gridrow.push_back(static_cast<std::int32_t>(end || s.allatend ? s.largest : cell(random)));
        gridcolumn.push_back(static_cast<std::int32_t>(s.allatend ? s.largest
                                                       : end      ? -s.largest
                                                                  : cell(random)));
        chosen.push_back(end || s.allatend || random() % 4 != 0);
        if (s.allatend) centres.back().rowknown = centres.back().columnknown = true;
      }
      normalequations gotrows, gotcolumns, wantrows, wantcolumns;
      gridfit::sumlattice(centres, gridrow, gridcolumn, chosen, gotrows, gotcolumns);
      gridfit::sumplainly(centres, gridrow, gridcolumn, chosen, wantrows, wantcolumns);
      SCOPED_TRACE(trial);
      expectsame(gotrows, wantrows);
      expectsame(gotcolumns, wantcolumns);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
