/*
 * Turns a fit summary into one line of six tab-separated fields and parses that line back. The
 * refusals hold the parser to that shape, with one message for a wrong count of fields or lines
 * and another for a field it cannot take.
 */
#include "fitsummary.h"

#include <gtest/gtest.h>

#include <string>

#include "written.h"

namespace {

TEST(fitsummary, writesonelineandreadsitback) {
  // No value here needs more than six decimals, so the fields can be compared exactly after the
  // round trip.
  const fitsummary summary{15.942860, 17.912786, -1.5, 51, 0.0625, 2};
  const std::string line = written([&](textout& out) { writefitsummary(out, summary); });
  EXPECT_EQ(line, "15.942860\t17.912786\t-1.500000\t51\t0.062500\t2\n");
  fitsummary back;
  std::string why;
  ASSERT_TRUE(parsefitsummary(line, back, why)) << why;
  EXPECT_EQ(back.rowperiod, 15.94286);
  EXPECT_EQ(back.columnperiod, 17.912786);
  EXPECT_EQ(back.rotation, -1.5);
  EXPECT_EQ(back.lines, 51);
  EXPECT_EQ(back.residual, 0.0625);
  EXPECT_EQ(back.warnings, 2);
  EXPECT_TRUE(parsefitsummary("1\t2\t3\t4\t5\t0", back, why)) << "no line feed";
}

TEST(fitsummary, refusals) {
  // The fourth and sixth fields are whole numbers of at least 0, so 4.5, -4, 1.5 and -1 are
  // refused. An empty field still counts as a field: two tabs in a row give the second message,
  // not the first.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "not one line of 6 tab-separated fields"},
      {"1\t2\t3\t4\t5\n", "not one line of 6 tab-separated fields"},
      {"1\t2\t3\t4\t5\t6\t7\n", "not one line of 6 tab-separated fields"},
      {"1\t2\t3\t4\t5\t6\n1\t2\t3\t4\t5\t6\n", "not one line of 6 tab-separated fields"},
      {"1\t2\t3\t4.5\t5\t0\n", "a field is not a number"},
      {"1\t2\t3\t-4\t5\t0\n", "a field is not a number"},
      {"nan\t2\t3\t4\t5\t0\n", "a field is not a number"},
      {"1\t\t3\t4\t5\t0\n", "a field is not a number"},
      {"1 \t2\t3\t4\t5\t0\n", "a field is not a number"},
      {"1\t2\t3\t4\t5\t-1\n", "a field is not a number"},
      {"1\t2\t3\t4\t5\t1.5\n", "a field is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fitsummary summary;
    std::string why;
    EXPECT_FALSE(parsefitsummary(c.text, summary, why));
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
