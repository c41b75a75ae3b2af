// Which points of a training set stay near its rough line.

#include "settrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(settrim, keepsthepointsnearitsline) {
  const settrim::window byrow{true, 20.5, 15};
  const settrim::window bycolumn{false, 8, 3};
  struct row {
    const char* text;
    const settrim::window& w;
    bool kept;
  };
  const row rows[] = {
      {"+1 1:500 2:35", byrow, true},   // 14.5 rows away
      {"+1 1:500 2:36", byrow, false},  // 15.5 rows away
      {"-1 1:0 2:6", byrow, true},       {"-1 1:0 2:5", byrow, false},
      {"-1 1:5 2:900", bycolumn, true},  // columns decide a vertical block
      {"+1 1:12 2:8", bycolumn, false},  {"+1 1:-3 2:8", bycolumn, false},
      {"garbage", byrow, true},  // what the trainer may read is never dropped
      {"+1 1:99 2:99 3:1", byrow, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(settrim::keeps(r.text, r.w), r.kept);
  }
}

TEST(settrim, windowsfollowthefamilies) {
  segmentfamilies f;
  f.horizontal = {{5, 0, 5, 100}, {15, 0, 15, 100}, {35, 0, 35, 100}};
  f.vertical = {{0, 7, 50, 7}};
  const std::vector<settrim::window> w = settrim::windows(f);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_TRUE(w[0].byrow);
  EXPECT_EQ(w[0].reach, 15);  // the only gap
  EXPECT_EQ(w[1].reach, 15);  // the smaller of 10 and 20
  EXPECT_EQ(w[2].reach, 30);
  EXPECT_FALSE(w[3].byrow);
  EXPECT_TRUE(std::isinf(w[3].reach));  // a family of one line has no period: keep everything
}

}  // namespace
