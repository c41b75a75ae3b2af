#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "images.h"
#include "pitchfold.h"

namespace {

using pitchfold::lininter;

struct samplecase {
  const char* name;
  float x, y;
  float value;
};

// A 4 x 5 image allocated to its exact size, so that a read past the last pixel is caught by
// the address sanitizer.
const pixels fourbyfive{4, 5, {1,  2,  3,  4,    5,   //
                               10, 20, 30, 40,   50,  //
                               7,  0,  -9, 100,  11,  //
                               -1, 3,  5,  1001, 77}};

TEST(lininter_test, positions) {
  const pitchfold::image im = makeimage(fourbyfive);
  const samplecase cases[] = {
      {"integral", 2, 3, 100},
      {"origin", 0, 0, 1},
      {"half row", 2.5f, 3, 0.5f * 100 + 0.5f * 1001},
      {"half column", 1, 0.5f, 15},
      {"quarter both", 0.25f, 0.75f, 0.5625f * 2 + 0.1875f * 1 + 0.1875f * 20 + 0.0625f * 10},
      {"last pixel", 3, 4, 77},
      {"last row", 3, 2.5f, 503},
      {"last column", 1.5f, 4, 30.5f},
  };
  for (const samplecase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lininter(im, c.x, c.y), c.value);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(lininter_test, outsidetheimage) {
  const pitchfold::image im = makeimage(fourbyfive);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const samplecase cases[] = {
      {"above", -0.5f, 0, 0},      {"past the last column", 0, 4.5f, 0},
      {"left", 1, -1e-30f, 0},     {"past the last row", 3.0001f, 0, 0},
      {"not a number", nan, 1, 0}, {"infinite", 1, std::numeric_limits<float>::infinity(), 0},
  };
  for (const samplecase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lininter(im, c.x, c.y), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lininter(): Invalid pixel requested\n");
  }
}

// Values where the prescribed precision gives another float than evaluating all four terms
// in double and rounding once, than evaluating all in single precision, and than forming the
// fourth term in double too.
TEST(lininter_test, precisionofeachterm) {
  struct precise {
    std::int32_t a, b, c, d;  // [r][c], [r+1][c], [r][c+1], [r+1][c+1]
    float x, y, value;
  };
  const precise cases[] = {
      {-604171, -576238, -441060, 688660, 0.44140625f, 0.95703125f, 29699.5625f},
      {829039, -746420, -590197, 682863, 0.6328125f, 0.3515625f, -33162.34375f},
      {-941121, -411264, -859952, 751054, 0.74609375f, 0.4765625f, -122702.25f},
  };
  for (const precise& c : cases) {
    SCOPED_TRACE(c.value);
    const pitchfold::image im = makeimage({2, 2, {c.a, c.c, c.b, c.d}});
    EXPECT_EQ(lininter(im, c.x, c.y), c.value);
  }
  // A pixel beyond 2^24 loses its last bit where the result is narrowed.
  const pitchfold::image wide = makeimage({2, 2, {16777217, 0, 0, 0}});
  EXPECT_EQ(lininter(wide, 0, 0), 16777216.0f);
}

TEST(lininter_test, emptyimage) {
  const pitchfold::image none = makeimage({0, 0, {}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(lininter(none, 0, 0), 0.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "lininter(): Invalid pixel requested\n");
}

TEST(lastcoordinate, table) {
  const struct {
    std::int32_t dim;
    float last;
  } cases[] = {
      {1, 0},
      {640, 639},
      {0, -1},
      {16777217, 16777216},  // exact
      {16777218, 16777216},  // 16777217 rounds down
      {16777220, 16777218},  // 16777219 would round up, to the pixel past the image
      {2147483647, 2147483520},
  };
  for (const auto& c : cases) EXPECT_EQ(pitchfold::lastcoordinate(c.dim), c.last) << c.dim;
}

TEST(advance, stopsonlywhereapositioncannotmove) {
  EXPECT_EQ(pitchfold::advance(0, 12.5f), 12.5f);
  EXPECT_EQ(pitchfold::advance(16777216, 4.125f), 16777220.0f);
  // 2^26 + 4 is a tie that rounds back to 2^26.
  EXPECT_EQ(pitchfold::advance(67108864, 4), std::numeric_limits<float>::infinity());
}

}  // namespace
