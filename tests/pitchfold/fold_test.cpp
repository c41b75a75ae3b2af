// The production kernel against the per-sample fold, bit for bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "images.h"
#include "pitchfold.h"
#include "referencefold.h"
#include "run.h"

namespace {

using pitchfold::foldway;

std::int32_t cellcount(float p) {
  return p < 1 ? 0 : static_cast<std::int32_t>(p);
}

std::vector<double> folded(const pitchfold::foldkernel& kernel, float px, float py) {
  const std::int32_t rows = cellcount(px), columns = cellcount(py);
  std::vector<double> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  EXPECT_TRUE(kernel(px, py, gridview<double>(cells.data(), columns), rows, columns));
  return cells;
}

// The reference and `production`, both over `im`, fold by (px, py); every cell must hold the
// same bits.
void expectsamefold(const pitchfold::image& im, pitchfold::streamfold& production, float px,
                    float py, const char* shape) {
  SCOPED_TRACE(std::string(shape) + " " + std::to_string(px) + " x " + std::to_string(py));
  const std::vector<double> want = folded(referencefold(im), px, py);
  const std::vector<double> got = folded(std::ref(production), px, py);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    if (std::memcmp(&got[k], &want[k], sizeof(double)) != 0) {
      char text[128];
      std::snprintf(text, sizeof text, "cell %zu: %a instead of %a", k, got[k], want[k]);
      ADD_FAILURE() << text;
      return;
    }
  }
}

// Periods whose coordinates, advanced by float addition, leave i + k p.
const float drifting[] = {4.1f, 6.7f, 9.9f, 13.3f, 17.1f};

TEST(foldpositions, driftingperiodsdrift) {
  for (float p : drifting) {
    float d = 0;
    bool drifted = false;
    for (int k = 1; d < 130; ++k) {
      d = d + p;
      drifted = drifted || d != static_cast<float>(k) * p;
    }
    EXPECT_TRUE(drifted) << p;
  }
}

// Candidate periods of an axis of `extent` pixels: below 1, integral, fractional, drifting,
// the coarse and fine scan ends, and equal to and beyond the extent.
std::vector<float> periods(std::int32_t extent) {
  const float e = static_cast<float>(extent);
  std::vector<float> p = {0,      0.5f,     0.999f, 1,        1.5f,     2.75f, 4,
                          4.125f, 5,        7.3f,   12.5f,    29.999f,  40,    43.99609375f,
                          e - 1,  e - 0.5f, e,      e + 0.5f, 2 * e + 3};
  p.insert(p.end(), std::begin(drifting), std::end(drifting));
  return p;
}

// The images hold values that the kernel keeps as bytes (0 ... 255, the spot grids), as 16-bit
// integers (-300 ... 300, 0 ... 32767), as floats (0 ... 65535, -1000 ... 70000, up to 2^24)
// and as doubles (the whole 32-bit range, just past 2^24). Each is folded on every instruction
// set the processor has; the images of 2100 columns and of 1100 rows have lines of several
// blocks.
TEST(fold_test, productionmatchesreference) {
  const pixels images[] = {
      {1, 1, {7}},
      randompixels(1, 9, 0, 255, 1),
      randompixels(9, 1, 0, 255, 2),
      randompixels(2, 2, 0, 255, 3),
      randompixels(37, 53, 0, 255, 4),
      randompixels(64, 48, -2147483647 - 1, 2147483647, 5),
      spotgrid(61, 50, 7.3, 11.7, 2.5, 4.25, 1.5, 6),
      randompixels(97, 128, -1000, 70000, 7),
      randompixels(130, 6, 0, 65535, 8),
      spotgrid(5, 140, 4, 12.5, 1, 6.25, 1.2, 9),
      randompixels(45, 70, -300, 300, 10),
      randompixels(3, 2100, 0, 32767, 11),
      randompixels(1100, 4, 0, 255, 14),
      randompixels(40, 33, -(1 << 24), 1 << 24, 12),
      randompixels(29, 31, 1 << 24, (1 << 24) + 1, 13),
  };
  using pitchfold::instructions;
  const char* names[] = {"baseline", "AVX2", "AVX-512"};
  for (const instructions level :
       {instructions::baseline, instructions::avx2, instructions::avx512})
    for (const pixels& image : images) {
      if (level > pitchfold::processorinstructions()) break;
      SCOPED_TRACE(std::to_string(image.rows) + " x " + std::to_string(image.columns) + ", " +
                   names[static_cast<int>(level)] + " instructions");
      const pitchfold::image im = makeimage(image);
      pitchfold::streamfold production(im, level);
      const float rows = static_cast<float>(image.rows),
                  columns = static_cast<float>(image.columns);
      for (float p : periods(image.rows)) {
        if (p >= 1) {
          EXPECT_EQ(pitchfold::streamway(im, p, columns, cellcount(p), image.columns),
                    foldway::rows);
        }
        expectsamefold(im, production, p, columns, "rows");
      }
      for (float p : periods(image.columns)) {
        const foldway way = pitchfold::streamway(im, rows, p, image.rows, cellcount(p));
        // A period past the last column leaves the columns unfolded too.
        if (p >= 1) {
          EXPECT_TRUE(way == foldway::columns || (way == foldway::rows && p > columns - 1));
        }
        expectsamefold(im, production, rows, p, "columns");
      }
      for (float px : {1.0f, 2.5f, 7.3f, 12.5f}) {
        for (float py : {1.0f, 3.25f, 11.7f, 12.5f}) expectsamefold(im, production, px, py, "both");
      }
    }
}

// What the driver computes, both searches and both folds, with the kernel of `from`. Returns
// the error stream, standard output and every file written, named.
std::string wholerun(const pitchfold::source& from, float hint) {
  harness::scratch s;
  const std::string prefix = s.path("f");
  testing::internal::CaptureStderr();
  textout out = textout::create(s.path("out").c_str());
  auto logged = [](const pitchfold::finecandidate& c) {
    std::fprintf(stderr, "(%a %a) -> %a\n", static_cast<double>(c.rowperiod),
                 static_cast<double>(c.columnperiod), c.score);
  };
  EXPECT_FALSE(pitchfold::estimate(from, hint, prefix.c_str(), logged, out));
  out.finish();
  std::string all = testing::internal::GetCapturedStderr();
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(s.dir()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names.size(), 3u);
  for (const std::string& name : names) all += name + "\n" + s.read(name).value_or("");
  return all;
}

TEST(fold_test, wholerunisthesamewitheitherkernel) {
  const struct {
    pixels image;
    float hint;
  } cases[] = {
      {spotgrid(60, 75, 9, 12.5, 3, 5, 1.5, 11), 0},
      {spotgrid(90, 40, 17.25, 6.5, 8, 1, 1.5, 12), 0},
      {randompixels(33, 47, 0, 255, 13), 7.5f},
  };
  for (const auto& c : cases) {
    const pitchfold::image im = makeimage(c.image);
    const std::string want = wholerun({im, referencefold(im)}, c.hint);
    pitchfold::streamfold production(im);
    EXPECT_EQ(wholerun({im, std::ref(production)}, c.hint), want);
  }
}

}  // namespace
