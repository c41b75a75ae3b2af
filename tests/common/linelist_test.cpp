/*
 * Checks how line segments are written as text, read back and split into horizontal and vertical
 * ones. The first test sends segments through writesegment, compares the text with plain printf
 * output, then feeds that text to readsegments by way of readback. The second involves no text: it
 * passes segments straight to splitfamilies, first one at a time, then all together.
 */
#include "linelist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "written.h"

namespace {

// The segments that readsegments finds in `text`.
std::vector<segment> readback(std::string text) {
  std::vector<segment> read;
  // The stream reads from the buffer of `text`, this function's own copy, so it has to be closed
  // before the function returns.
  std::FILE* in = fmemopen(text.data(), text.size(), "r");
  EXPECT_NE(in, nullptr);
  if (in == nullptr) return read;
  EXPECT_TRUE(readsegments(in, read));
  std::fclose(in);
  return read;
}

// The records hold the row first; the text gives the column first.
TEST(linelist, writesthecolumnbeforetherowandreadsitback) {
  // The braces fill y0, x0, y1, x1 in that order: the first segment runs from row 8 to row 28 in
  // column 18.
  const std::vector<segment> segments = {
      {8, 18, 28, 18},
      {-0.0f, 0.5f, 1e9f, -1.25f},
      {0.0000005f, 16777217.0f, 3, 3},
  };
  std::string expected;
  for (const segment& s : segments) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "line %f,%f %f,%f\n", static_cast<double>(s.x0),
                  static_cast<double>(s.y0), static_cast<double>(s.x1), static_cast<double>(s.y1));
    expected += buf;
  }
  const std::string text = written([&](textout& out) {
    for (const segment& s : segments) writesegment(out, s);
  });
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "line 18.000000,8.000000 18.000000,28.000000\n");
  EXPECT_EQ(text, expected);

  const std::vector<segment> read = readback(text);
  ASSERT_EQ(read.size(), segments.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    // Six decimals keep these values exactly; the tiny first row of the last is printed as 0.
    EXPECT_EQ(read[i].x0, segments[i].x0);
    EXPECT_EQ(read[i].x1, segments[i].x1);
    EXPECT_EQ(read[i].y1, segments[i].y1);
  }
  EXPECT_EQ(read[2].y0, 0.0f);
}

// Equality decides, rows before columns: {3, 3, 3, 3} has both equal and counts as horizontal. NaN
// equals nothing, so with NaN rows the equal columns 4 and 4 make the segment vertical.
TEST(linelist, splitsthefamiliesbytheirends) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    segment s;
    char family;  // 'h', 'v' or '-' for neither
  } cases[] = {
      {"equal rows", {5, 0, 5, 9}, 'h'},
      {"equal columns", {0, 5, 9, 5}, 'v'},
      {"both ends equal", {3, 3, 3, 3}, 'h'},
      {"oblique", {0, 0, 5, 5}, '-'},
      {"-0 equals 0", {-0.0f, 1, 0, 2}, 'h'},
      {"a row that is not a number", {nan, 4, nan, 4}, 'v'},
      {"nothing is a number", {nan, nan, nan, nan}, '-'},
  };
  std::vector<segment> all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const segmentfamilies f = splitfamilies({c.s});
    EXPECT_EQ(f.horizontal.size(), c.family == 'h' ? 1u : 0u);
    EXPECT_EQ(f.vertical.size(), c.family == 'v' ? 1u : 0u);
    all.push_back(c.s);
  }
  // Each family keeps file order.
  const segmentfamilies f = splitfamilies(all);
  ASSERT_EQ(f.horizontal.size(), 3u);
  EXPECT_EQ(f.horizontal[1].y0, 3);
  ASSERT_EQ(f.vertical.size(), 2u);
  EXPECT_EQ(f.vertical[0].x0, 5);
}

}  // namespace
