/*
 * Checks the text form of two periods and two offsets: a period and an offset for the rows, then
 * the same for the columns, one value a line. The writers are compared with literal text, and
 * readperiods is given that same text, looser spellings of it and broken ones.
 */
#include "periods.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "written.h"

namespace {

TEST(periods, writesthefourlines) {
  EXPECT_EQ(written([](textout& out) {
              writeperiod(out, 12.0);
              writeoffset(out, 6);
              // 10.00390625 is 10 + 1/256, which a float holds exactly; six decimals cut it to
              // 10.003906, the value the reading test expects.
              writeperiod(out, static_cast<double>(10.00390625f));
              writeoffset(out, INT32_MIN);
            }),
            "12.000000\n6\n10.003906\n-2147483648\n");
}

TEST(periods, readsthefourlinesalone) {
  const periodsread read = readperiods("12.000000\n6\n10.003906\n-2147483648\n");
  ASSERT_EQ(read.problem, "");
  EXPECT_EQ(read.values.rowperiod, 12.0);
  EXPECT_EQ(read.values.rowoffset, 6);
  EXPECT_EQ(read.values.columnperiod, 10.003906);
  EXPECT_EQ(read.values.columnoffset, INT32_MIN);
  EXPECT_EQ(readperiods(" 4.5\t\n+0\r\n1e1\n-3").problem, "");  // any blanks, no last newline

  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"", "only 0 of the four lines"},
      {"12.000000\n6\n", "only 2 of the four lines"},  // a run that failed on the columns
      {"12.000000\n6\n12.000000\n6\n\n", "line 5: more than four lines"},
      {"12.000000\n\n12.000000\n6\n", "line 2: not one word"},
      {"12.000000 6\n12.000000\n6\n", "line 1: not one word"},
      {"nan\n6\n12\n6\n", "line 1: the period is no finite number"},
      {"12\n6\n12,5\n6\n", "line 3: the period is no finite number"},
      {"12\n6.0\n12\n6\n", "line 2: the offset is no whole number"},
      {"12\n6\n12\n2147483648\n", "line 4: the offset is no whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const periodsread r = readperiods(c.text);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_EQ(r.values.rowperiod, 0);
  }
}

}  // namespace
