// boundeq's equation: what it writes reads back, and the reader takes nothing else.

#include "equation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "written.h"

namespace {

TEST(equation, readsonlythethreelines) {
  struct row {
    std::string text;
    bool good;
  };
  const std::vector<row> cases = {
      {"x=1.000000\ny=-0.000000\nr=-17.500000\n", true},
      {"x=1\ny=2\nr=3", false},         // a cut last line
      {"y=1\nx=2\nr=3\n", false},       // out of order
      {"x=1\ny=2\nr=3\nx=4\n", false},  // more after it
      {"x=1\ny=nan\nr=3\n", false},     // not finite
      {"x= 1\ny=2\nr=3\n", false},      // a blank in the number
      {"String a does not match expected b\n", false},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.text);
    lineequation line;
    EXPECT_EQ(readequation(c.text, line), c.good);
  }
  lineequation line;
  ASSERT_TRUE(readequation("x=1.000000\ny=-0.000000\nr=-17.500000\n", line));
  EXPECT_EQ(line.x, 1);
  EXPECT_TRUE(std::signbit(line.y));
  EXPECT_EQ(line.r, -17.5);
}

TEST(equation, readswhatitwrites) {
  const std::string text = written([](textout& out) {
    writeequation(out, {0.25, -0.0, -17.5000004});
  });
  EXPECT_EQ(text, "x=0.250000\ny=-0.000000\nr=-17.500000\n");
  lineequation line;
  ASSERT_TRUE(readequation(text, line));
  EXPECT_EQ(line.x, 0.25);
  EXPECT_TRUE(std::signbit(line.y));
  EXPECT_EQ(line.r, -17.5);
}

}  // namespace
