/*
 * Writes one horizontal and one vertical curve to text, compares that text character for
 * character, and reads it back. A second test gives the reader damaged lines and expects one exact
 * message for each. The written text feeds the read, so a change of format shows on both sides.
 */
#include "curvefile.h"

#include <gtest/gtest.h>

#include <string>

#include "written.h"

namespace {

TEST(curvefile, writesandreadsback) {
  // The position is written with six decimals and a point's two numbers with four, so -0.49996
  // turns into -0.5000 and 15.00004 reads back as exactly 15. The tiny negative position keeps its
  // sign as -0.000000.
  const gridcurve curves[] = {
      {linefamily::horizontal, 12.5, {{-0.49996, 3}, {12.25, 15.00004}, {1e6, -2}}},
      {linefamily::vertical, -0.0000004, {{0, 0}, {1, 1}}},
  };
  const std::string text = written([&](textout& out) {
    for (const gridcurve& c : curves) writegridcurve(out, c);
  });
  EXPECT_EQ(text,
            "h 12.500000 3 -0.5000 3.0000 12.2500 15.0000 1000000.0000 -2.0000\n"
            "v -0.000000 2 0.0000 0.0000 1.0000 1.0000\n");
  const curvesread back = readcurves(text);
  ASSERT_EQ(back.problem, "");
  ASSERT_EQ(back.curves.size(), 2u);
  EXPECT_EQ(back.curves[0].family, linefamily::horizontal);
  EXPECT_EQ(back.curves[0].position, 12.5);
  ASSERT_EQ(back.curves[0].points.size(), 3u);
  EXPECT_EQ(back.curves[0].points[1].column, 15);
  EXPECT_EQ(back.curves[1].family, linefamily::vertical);
  EXPECT_TRUE(readcurves("").curves.empty());
}

TEST(curvefile, refusals) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"h 1 2 0 0 1 1\n\n", "line 2: too few fields"},
      {"x 1 2 0 0 1 1\n", "line 1: the family is neither h nor v"},
      {"h nan 2 0 0 1 1\n", "line 1: the position is no finite number"},
      {"h 1 2.0 0 0 1 1\n", "line 1: the count of points is no whole number"},
      {"h 1 99999999999999999999999 0 0\n", "line 1: the count of points is no whole number"},
      {"h 1 1 0 0\n", "line 1: fewer than 2 points"},
      {"h 1 3 0 0 1 1\n", "line 1: not as many points as the count says"},
      {"h 1 2 0 0 1 1 2\n", "line 1: not as many points as the count says"},
      {"h 1 2 0 0 1 inf\n", "line 1: a point is no pair of finite numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const curvesread read = readcurves(c.text);
    EXPECT_EQ(read.problem, c.problem);
    // One bad line costs the whole text: the first case opens with a good curve, and still no
    // curve comes back.
    EXPECT_TRUE(read.curves.empty());
  }
}

}  // namespace
