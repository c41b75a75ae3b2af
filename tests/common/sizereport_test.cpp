// sizefit's size report: its lines as written, and the summary read back from its first line.

#include "sizereport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "written.h"

namespace {

// A value is rounded to its sixth decimal, so 0.0000004 comes out as 0.000000, while -0.0 keeps
// its sign.
TEST(sizereport, writesfixedsixdecimals) {
  EXPECT_EQ(written([](textout& out) {
              writesizesummary(out, {7, 0.7745966692414834});
              writesizebin(out, {5, 0.1, 0.0000004, 1, -0.0, 1e6});
            }),
            "7.000000 0.774597\n5.000000 0.100000 0.000000 1.000000 -0.000000 1000000.000000\n");
}

TEST(sizereport, readsthesummary) {
  struct row {
    std::string report;
    bool good;
    double mean, deviation;
  };
  // Both numbers must stand on the first line with nothing else there: blanks or a tab may
  // surround them and the line end may be absent, but a third number or a NaN refuses the report.
  const std::vector<row> cases = {
      {"7.000000 0.774597\n5.000000 0.0 0.1 0.2 0.3 0.4\n", true, 7, 0.774597},
      {"7.000000 0.774597", true, 7, 0.774597},
      {" 7.000000\t0.774597 \n", true, 7, 0.774597},
      {"7.000000 -nan\n", false, 0, 0},
      {"7.000000\n0.774597\n", false, 0, 0},
      {"7.000000 0.774597 1\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.report);
    sizesummary summary;
    EXPECT_EQ(readsizesummary(c.report, summary), c.good);
    if (c.good) {
      // Exact comparison holds because the text and the literal are the same decimal.
      EXPECT_EQ(summary.mean, c.mean);
      EXPECT_EQ(summary.deviation, c.deviation);
    }
  }
}

}  // namespace
