// The central window of an image: its size in periods, rounded up and held to the image, its
// place with the odd pixel after it, and the real program's bytes and failures.

#include "cropcentre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

// Each side is periods times the period, rounded up and cut to the image, and the place is half of
// what remains, rounded down. For 64 periods of 10 in 4097 rows that is 640 rows, and 3457 / 2
// puts the top at 1728.
TEST(cropcentre, window) {
  struct row {
    const char* name;
    double periods, columnperiod, rowperiod;
    std::int32_t rows, columns;
    cropcentre::window w;
  };
  // The expected window lists top, left, rows, columns. In the second row 2 x 2.25 = 4.5 gives 5
  // columns and 2 x 1.5 = 3 gives 3 rows; unequal periods like these would expose a swap of the
  // two directions.
  const row rows[] = {
      {"64 periods of 10 in 4097 x 4098", 64, 10, 10, 4097, 4098, {1728, 1729, 640, 640}},
      {"fractions rounded up", 2, 2.25, 1.5, 10, 10, {3, 2, 3, 5}},
      {"exact products stay", 4, 2.5, 2, 10, 10, {1, 0, 8, 10}},
      {"larger than the image", 64, 10, 10, 100, 50, {0, 0, 100, 50}},
      {"odd pixel left out after", 1, 3, 3, 8, 8, {2, 2, 3, 3}},
      {"one pixel", 0.1, 0.5, 0.5, 1, 1, {0, 0, 1, 1}},
      {"an empty image", 64, 10, 10, 0, 0, {0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The column period comes before the row period, but the row count before the column count.
    const cropcentre::window w =
        cropcentre::centred(r.periods, r.columnperiod, r.rowperiod, r.rows, r.columns);
    EXPECT_EQ(w.top, r.w.top);
    EXPECT_EQ(w.left, r.w.left);
    EXPECT_EQ(w.rows, r.w.rows);
    EXPECT_EQ(w.columns, r.w.columns);
  }
}

// Runs the program itself and compares its output and exit status: 1 with the usage text for bad
// arguments, 2 for an image that is missing or cut short, 4 when the output cannot be written.
TEST(cropcentre, runs) {
  std::vector<int> values;
  // Each pixel holds 5 x row + column, so a value tells where it came from: 6 is row 1, column 1,
  // the window's first pixel.
  for (int v = 0; v < 5 * 4; ++v) values.push_back(v);
  const std::string image = harness::writtenpgm(5, 4, values);
  // 1 period of 3 columns and 2 rows: rows 1 and 2, columns 1 to 3.
  const std::string window = harness::writtenpgm(3, 2, {6, 7, 8, 11, 12, 13});
  const std::string usage =
      "cropcentre: usage: cropcentre PERIODS COLUMNPERIOD ROWPERIOD IMAGE OUTPUT\n";
  // Ten periods ask for 30 columns and 20 rows of a 5 x 4 image, so that case must give the image
  // back unchanged. The cases with a bad image also require that no output file is left.
  const harness::golden cases[] = {
      harness::row("window")
          .args({"1", "3", "2", "in.pgm", "out.pgm"})
          .given("in.pgm", image)
          .file("out.pgm", window),
      harness::row("standard streams").args({"1", "3", "2", "-", "-"}).in(image).out(window),
      harness::row("the whole image")
          .args({"10", "3", "2", "in.pgm", "out.pgm"})
          .given("in.pgm", image)
          .file("out.pgm", image),
      // The maximum grey level is the image's, not the window's.
      harness::row("deep image")
          .args({"1", "1", "1", "in.pgm", "out.pgm"})
          .given("in.pgm", "P2\n3 3\n65535\n0 0 0\n0 7 0\n0 0 0\n")
          .file("out.pgm", "P2\n1 1\n65535\n7\n"),
      harness::row("no arguments").status(1).err(usage),
      harness::row("period 0").args({"1", "0", "2", "in.pgm", "out.pgm"}).status(1).err(usage),
      harness::row("periods not a number")
          .args({"x", "3", "2", "in.pgm", "out.pgm"})
          .status(1)
          .err(usage),
      harness::row("infinite period")
          .args({"1", "inf", "2", "in.pgm", "out.pgm"})
          .status(1)
          .err(usage),
      harness::row("missing image")
          .args({"1", "3", "2", "in.pgm", "out.pgm"})
          .status(2)
          .err("cropcentre: in.pgm is not a readable plain PGM (P2) image\n")
          .nofile("out.pgm"),
      harness::row("image cut short")
          .args({"1", "3", "2", "in.pgm", "out.pgm"})
          .given("in.pgm", "P2\n5 4\n255\n1 2 3\n")
          .status(2)
          .err("cropcentre: in.pgm: the image data ends after 3 of 20 pixels\n")
          .nofile("out.pgm"),
      harness::row("output in a missing folder")
          .args({"1", "3", "2", "in.pgm", "no/out.pgm"})
          .given("in.pgm", image)
          .status(4)
          .err("cropcentre: cannot write no/out.pgm: No such file or directory\n"),
  };
  for (const harness::golden& c : cases) harness::expectgolden("cropcentre", c);
}

}  // namespace
