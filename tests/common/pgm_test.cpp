/*
 * Checks the reading and writing of plain-text PGM images and the number helpers beside them.
 * Reading takes two steps on one pgminput: readpgmheader gives the status and sizes, then
 * readpgmpixels fills a grid the caller has sized from them. The writers take a view whose row
 * stride may exceed the columns written, and their files are compared byte for byte. Scratch
 * folders hold the files, and /dev/full stands for a disk without room. Random inputs are checked
 * against a simple calculation of the same result.
 */
#include "pgm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

// Marks cells the reader has not filled. checkread finds the end of the reading by the first such
// cell, so a table case must not have 99 among its pixels.
constexpr std::int32_t untouched = 99;

// xdim counts rows and ydim columns, while a PGM header gives the columns first: "P2 3 2 255" is
// expected as xdim 2, ydim 3.
struct readcase {
  const char* name;
  std::string file;
  pgmread status;
  std::int32_t xdim, ydim, vmax;
  std::vector<std::int32_t> pixels;  // the grid after the reading; cells not read keep 99
  std::string err;
};

// Reads `file` through both reader steps into a grid prefilled with `untouched`.
void checkread(const readcase& c) {
  SCOPED_TRACE(c.name);
  harness::scratch s;
  s.write("in.pgm", c.file);
  pgminput in;
  pgmheader header;
  // The capture covers both reading steps, so a message printed by either of them fails the case.
  testing::internal::CaptureStderr();
  pgmread status = readpgmheader(s.path("in.pgm").c_str(), in, header);
  const std::int32_t xdim = header.rows, ydim = header.columns, vmax = header.maxgrey;
  std::vector<std::int32_t> grid;
  std::int64_t read = 0;
  // A header can be accepted and still give zero or negative sizes, which would turn into huge
  // numbers in the cast to size_t. Such a case keeps an empty grid and a count of 0, which also
  // suits the comparison of the count below.
  if (status == pgmread::ok && xdim > 0 && ydim > 0) {
    grid.assign(static_cast<std::size_t>(xdim) * static_cast<std::size_t>(ydim), untouched);
    read = readpgmpixels(in, gridview<std::int32_t>(grid.data(), ydim), xdim, ydim);
  }
  // The reader tells nothing; the line it returns is the one the programs print.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status == pgmread::ok ? imageline(header) : "", c.err);
  EXPECT_EQ(status, c.status);
  // Every cell up to the first one left untouched was read, and no other.
  EXPECT_EQ(read, std::find(grid.begin(), grid.end(), untouched) - grid.begin());
  EXPECT_EQ(xdim, c.xdim);
  EXPECT_EQ(ydim, c.ydim);
  EXPECT_EQ(vmax, c.vmax);
  EXPECT_EQ(grid, c.pixels);
}

TEST(readpgm, table) {
  const std::string image23 = "Image is 2x3 with max graylevel 255\n";
  // A number ends at the first byte that cannot belong to it, and the next one starts right there:
  // "2-3" gives 2 and -3, while "12.5" gives 12 and then stops at the point. Bad pixels or header
  // numbers leave the status ok; badmagic is kept for a first word other than exactly "P2". The
  // strings with NUL bytes are given their length, as they would otherwise end at the first NUL.
  const readcase cases[] = {
      {"one line", "P2 3 2 255 1 2 3 4 5 6", pgmread::ok, 2, 3, 255, {1, 2, 3, 4, 5, 6}, image23},
      {"any whitespace",
       "\n \tP2\r\n3\v2\f255\n1 2 3\n\n4 5 6\n",
       pgmread::ok,
       2,
       3,
       255,
       {1, 2, 3, 4, 5, 6},
       image23},
      {"trailing text ignored",
       "P2 3 2 255 1 2 3 4 5 6 7 junk",
       pgmread::ok,
       2,
       3,
       255,
       {1, 2, 3, 4, 5, 6},
       image23},
      {"values beyond the maximum and signs",
       "P2 3 2 255 300 -7 +4 0012 -0 2147483647",
       pgmread::ok,
       2,
       3,
       255,
       {300, -7, 4, 12, 0, 2147483647},
       image23},
      {"a decimal point ends the reading",
       "P2 3 2 255 1 12.5 9 9 9",
       pgmread::ok,
       2,
       3,
       255,
       {1, 12, untouched, untouched, untouched, untouched},
       image23},
      {"a sign ends a number",
       "P2 3 2 255 1 2-3 4 5",
       pgmread::ok,
       2,
       3,
       255,
       {1, 2, -3, 4, 5, untouched},
       image23},
      {"a lone sign ends the reading",
       "P2 3 2 255 1 - 3 4 5 6",
       pgmread::ok,
       2,
       3,
       255,
       {1, untouched, untouched, untouched, untouched, untouched},
       image23},
      {"out of range ends the reading",
       "P2 3 2 255 -2147483648 2147483648 1 1 1 1",
       pgmread::ok,
       2,
       3,
       255,
       {-2147483648, untouched, untouched, untouched, untouched, untouched},
       image23},
      {"short pixel section",
       "P2 3 2 255 1 2 3 4",
       pgmread::ok,
       2,
       3,
       255,
       {1, 2, 3, 4, untouched, untouched},
       image23},
      {"a comment is not skipped",
       "P2\n# made by hand\n3 2 255\n1 2 3 4 5 6\n",
       pgmread::ok,
       0,
       0,
       0,
       {},
       "Image is 0x0 with max graylevel 0\n"},
      {"header cut short", "P2 3", pgmread::ok, 0, 3, 0, {}, "Image is 0x3 with max graylevel 0\n"},
      {"magic alone", "P2", pgmread::ok, 0, 0, 0, {}, "Image is 0x0 with max graylevel 0\n"},
      {"negative header numbers",
       "P2 -4 -5 -6",
       pgmread::ok,
       -5,
       -4,
       -6,
       {},
       "Image is -5x-4 with max graylevel -6\n"},
      {"P5", "P5 3 2 255 1 2 3 4 5 6", pgmread::badmagic, 0, 0, 0, {}, ""},
      {"lower case", "p2 3 2 255 1 2 3 4 5 6", pgmread::badmagic, 0, 0, 0, {}, ""},
      {"longer token", "P2x 3 2 255 1 2 3 4 5 6", pgmread::badmagic, 0, 0, 0, {}, ""},
      {"number glued to the magic", "P23 2 255 1 2 3 4 5 6", pgmread::badmagic, 0, 0, 0, {}, ""},
      {"comment glued to the magic",
       "P2#\n3 2 255 1 2 3 4 5 6",
       pgmread::badmagic,
       0,
       0,
       0,
       {},
       ""},
      {"NUL after the magic",
       std::string("P2\0 3 2 255 1 2 3 4 5 6", 23),
       pgmread::badmagic,
       0,
       0,
       0,
       {},
       ""},
      {"empty file", "", pgmread::badmagic, 0, 0, 0, {}, ""},
      {"whitespace only", " \n\t\n", pgmread::badmagic, 0, 0, 0, {}, ""},
      {"binary garbage",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       pgmread::badmagic,
       0,
       0,
       0,
       {},
       ""},
  };
  for (const readcase& c : cases) checkread(c);
}

TEST(readpgm, missingfileanddirectoryarebadmagic) {
  harness::scratch s;
  // A path that cannot be opened or read gets the same status as a file with a wrong first word,
  // so callers cannot tell these cases apart by the status.
  for (const std::string& path : {s.path("missing.pgm"), s.dir()}) {
    pgminput in;
    pgmheader header;
    testing::internal::CaptureStderr();
    EXPECT_EQ(readpgmheader(path.c_str(), in, header), pgmread::badmagic) << path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// Numbers that straddle the reader's internal pieces, and one with a very long run of leading
// zeros, are read whole.
TEST(readpgm, numbersacrosslargefiles) {
  const std::int32_t xdim = 300, ydim = 1001;
  std::string file = "P2\n1001 300\n65535\n";
  std::vector<std::int32_t> expected;
  // A fixed start and unsigned arithmetic, which wraps by definition, give the same file on every
  // run.
  std::uint32_t state = 12345;
  for (std::int32_t i = 0; i < xdim * ydim; ++i) {
    state = state * 1664525u + 1013904223u;
    // The shift leaves 0 to 2^31 - 1, which fits the signed type; taking off 2^30 then spreads the
    // values evenly about zero, from -2^30 to 2^30 - 1.
    std::int32_t v = static_cast<std::int32_t>(state >> 1) - (1 << 30);
    if (i == 777) {
      // One token of 700001 digits whose value is just 7: neither its length nor its zeros may
      // count as an overflow.
      file += std::string(700000, '0') + "7 ";
      v = 7;
    } else {
      file += std::to_string(v) + (i % 7 == 0 ? "\n" : " ");
    }
    expected.push_back(v);
  }
  harness::scratch s;
  s.write("big.pgm", file);
  pgminput in;
  pgmheader header;
  ASSERT_EQ(readpgmheader(s.path("big.pgm").c_str(), in, header), pgmread::ok);
  ASSERT_EQ(header.rows, xdim);
  ASSERT_EQ(header.columns, ydim);
  std::vector<std::int32_t> grid(expected.size(), untouched);
  readpgmpixels(in, gridview<std::int32_t>(grid.data(), ydim), xdim, ydim);
  EXPECT_EQ(grid, expected);
}

// Pixel values of every length and shape, as many as the reader takes before the first that is
// no number, against a plain reading of the same tokens: optional sign, digits, 32-bit range.
TEST(readpgm, tokensofeveryshape) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing trial
  // fails again on the next run.
  std::mt19937 random(31);
  const char* const spaces[] = {" ", "\n", "\t", "\r\n", "  \v", "\f"};
  for (int trial = 0; trial < 300; ++trial) {
    std::string pixels;
    std::vector<std::int32_t> expected;
    bool stopped = false;
    const int count = 1 + static_cast<int>(random() % 400);
    for (int i = 0; i < count; ++i) {
      std::string token;
      switch (random() % 3) {
        case 0:
          token = "-";
          break;
        case 1:
          token = "+";
          break;
        default:
          break;
      }
      // About a quarter of the tokens get up to 11 leading zeros, so a number's length alone does
      // not tell whether it fits 32 bits.
      token += std::string(random() % 4 == 0 ? random() % 12 : 0, '0');
      // Up to 11 digits: nine or fewer fit 32 bits, ten may or may not, and eleven do not unless
      // they begin with zeros.
      const int digits = 1 + static_cast<int>(random() % 11);
      for (int d = 0; d < digits; ++d) token += static_cast<char>('0' + random() % 10);
      // Now and then a byte that ends the reading after the number: the neighbours of the
      // digits, and bytes of other alphabets.
      const std::string enders = ":/.#x\x80\xff";
      // Remembers where the number ends, so that the ending byte can be left out of the expected
      // value.
      const std::size_t digitsend = token.size();
      if (random() % 50 == 0) token += enders[random() % enders.size()];
      pixels += token + spaces[random() % 6];
      // The tokens after the stop still go into the file, to show that the reader does not pick up
      // again at a later good number.
      if (stopped) continue;
      // The plain reading: the number before the ending byte, if it fits 32 bits.
      const std::string number = token.substr(0, digitsend);
      const long long value = std::stoll(number);
      // A number out of range is itself not stored, unlike one followed by an ending byte: "12#"
      // still stores 12 before the reading stops.
      if (value < INT32_MIN || value > INT32_MAX) {
        stopped = true;
        continue;
      }
      expected.push_back(static_cast<std::int32_t>(value));
      // A longer token means that an ending byte was added, so this number is the last one
      // expected.
      if (number.size() != token.size()) stopped = true;
    }
    // Fills the expected grid up to its full size with 99, so the comparison also fails if the
    // reader writes a cell after the stop.
    expected.resize(static_cast<std::size_t>(count), untouched);
    SCOPED_TRACE(pixels);
    harness::scratch s;
    s.write("in.pgm", "P2 " + std::to_string(count) + " 1 255 " + pixels);
    pgminput in;
    pgmheader header;
    ASSERT_EQ(readpgmheader(s.path("in.pgm").c_str(), in, header), pgmread::ok);
    std::vector<std::int32_t> grid(static_cast<std::size_t>(count), untouched);
    readpgmpixels(in, gridview<std::int32_t>(grid.data(), header.columns), header.rows,
                  header.columns);
    ASSERT_EQ(grid, expected);
  }
}

TEST(writeinttopgm, layout) {
  harness::scratch s;
  // The 77s are the fourth cell of each row and must not show up in the file. The least value is
  // written as a subtraction because 2147483648 does not fit an int before the minus sign is
  // applied.
  const std::int32_t grid[] = {1, -2, 3, 77, 0, 2147483647, -2147483647 - 1, 77};
  // Rows of 4 cells of which the writer is told to use 3.
  EXPECT_EQ(writeinttopgm(s.path("out.pgm").c_str(), gridview<const std::int32_t>(grid, 4), 2, 3),
            pgmwrite::written);
  // The header carries the largest value when one is above 255.
  EXPECT_EQ(s.read("out.pgm"), "P2\n3 2\n2147483647\n1\n-2\n3\n0\n2147483647\n-2147483648\n");
}

// The values around those written from a table of lines, against plain decimal.
TEST(writeinttopgm, valuesaroundthetable) {
  harness::scratch s;
  std::vector<std::int32_t> row;
  std::string expected;
  // The 1025 values cover the changes of sign and of length, such as -10 to -9, 9 to 10 and 999 to
  // 1000.
  for (std::int32_t v = -12; v <= 1012; ++v) {
    row.push_back(v);
    expected += std::to_string(v) + "\n";
  }
  const std::int32_t columns = static_cast<std::int32_t>(row.size());
  EXPECT_EQ(writeinttopgm(s.path("out.pgm").c_str(),
                          gridview<const std::int32_t>(row.data(), columns), 1, columns),
            pgmwrite::written);
  // The maximum in the header is the largest value present, 1012, since it is above 255.
  EXPECT_EQ(s.read("out.pgm"), "P2\n" + std::to_string(columns) + " 1\n1012\n" + expected);
}

TEST(writeinttopgm, emptygridwritesheaderonly) {
  harness::scratch s;
  // The view holds a null pointer, so the writer must not touch a cell. The row count -3 goes into
  // the header as it is, and the maximum stays at 255 with no value above it.
  EXPECT_EQ(
      writeinttopgm(s.path("out.pgm").c_str(), gridview<const std::int32_t>(nullptr, 0), -3, 5),
      pgmwrite::written);
  EXPECT_EQ(s.read("out.pgm"), "P2\n5 -3\n255\n");
  // Rows without columns: the header alone, at once, however many rows it claims (the fuzzer
  // found a header of 666 million such rows walked one by one).
  EXPECT_EQ(writeinttopgm(s.path("rows.pgm").c_str(), gridview<const std::int32_t>(nullptr, 0),
                          2147483647, 0),
            pgmwrite::written);
  EXPECT_EQ(s.read("rows.pgm"), "P2\n0 2147483647\n255\n");
}

TEST(writeinttopgm, failures) {
  harness::scratch s;
  const std::int32_t grid[] = {1};
  gridview<const std::int32_t> g(grid, 1);
  EXPECT_EQ(writeinttopgm(s.path("nofolder/out.pgm").c_str(), g, 1, 1), pgmwrite::notopened);
  // On Linux /dev/full can be opened but refuses every write, so the error comes after the opening
  // and gives failed, not notopened.
  EXPECT_EQ(writeinttopgm("/dev/full", g, 1, 1), pgmwrite::failed);
}

TEST(writeinttopgm, failuresetserrno) {
  const std::int32_t grid[] = {1};
  // Cleared first, so that an ENOSPC left by an earlier test cannot pass for the one expected
  // here.
  errno = 0;
  EXPECT_EQ(writeinttopgm("/dev/full", gridview<const std::int32_t>(grid, 1), 1, 1),
            pgmwrite::failed);
  EXPECT_EQ(errno, ENOSPC);
}

// The level is v / m * 255 with the fraction cut off towards zero: -0.001 of 10 is -0.0255 and
// gives 0. A zero m gives 0 instead of a division by zero, and levels are not clamped to 0 to 255.
TEST(greylevel, table) {
  const struct {
    double v, m, level;
  } cases[] = {
      {255, 255, 255},    {1, 3, 85}, {2, 3, 170}, {-1, 3, -85}, {0, 7, 0},
      {-0.001, 10, 0},    {5, 0, 0},  {-5, 0, 0},  {0, 0, 0},    {-1e10, 1, -2550000000000},
      {1e300, 1e-300, 0},  // not finite: level 0
  };
  for (const auto& c : cases) EXPECT_EQ(greylevel(c.v, c.m), c.level) << c.v << " / " << c.m;
}

TEST(writedoubletopgm, scaledtothelargestvalue) {
  harness::scratch s;
  // Rows of 4 of which 3 are written; the largest value is 10.
  const double grid[] = {0, 1, 2.5, 99, 10, -1.2, 3.9999999, 99, -0.001, 7, 9.99, 99};
  EXPECT_EQ(writedoubletopgm(s.path("out.pgm").c_str(), gridview<const double>(grid, 4), 3, 3),
            pgmwrite::written);
  EXPECT_EQ(s.read("out.pgm"), "P2\n3 3\n255\n0\n25\n63\n255\n-30\n101\n0\n178\n254\n");
  EXPECT_EQ(largestvalue(gridview<const double>(grid, 4), 3, 3), 10.0);
}

TEST(writedoubletopgm, levelsbeyond32bits) {
  harness::scratch s;
  // The largest value 1 maps to 255, so -1e10 maps to -2550000000000, which would be spoiled by a
  // 32-bit integer on the way to the file.
  const double grid[] = {1, -1e10};
  EXPECT_EQ(writedoubletopgm(s.path("out.pgm").c_str(), gridview<const double>(grid, 2), 1, 2),
            pgmwrite::written);
  EXPECT_EQ(s.read("out.pgm"), "P2\n2 1\n255\n255\n-2550000000000\n");
}

TEST(writedoubletopgm, novalueabovezero) {
  harness::scratch s;
  // With a largest value of 0 there is nothing to scale by, and each cell becomes 0, the negative
  // ones too.
  const double grid[] = {0, -3, 0, -0.5};
  EXPECT_EQ(largestvalue(gridview<const double>(grid, 2), 2, 2), 0.0);
  EXPECT_EQ(writedoubletopgm(s.path("out.pgm").c_str(), gridview<const double>(grid, 2), 2, 2),
            pgmwrite::written);
  EXPECT_EQ(s.read("out.pgm"), "P2\n2 2\n255\n0\n0\n0\n0\n");
}

TEST(writedoubletopgm, norowswritesheaderonly) {
  harness::scratch s;
  // Both rounds write the same path, so the second also shows that the earlier content is
  // replaced.
  for (std::int32_t rows : {0, -3}) {
    EXPECT_EQ(
        writedoubletopgm(s.path("out.pgm").c_str(), gridview<const double>(nullptr, 0), rows, 5),
        pgmwrite::written);
    EXPECT_EQ(s.read("out.pgm"), "P2\n5 " + std::to_string(rows) + "\n255\n");
  }
}

TEST(writedoubletopgm, failures) {
  harness::scratch s;
  const double grid[] = {1};
  gridview<const double> g(grid, 1);
  EXPECT_EQ(writedoubletopgm(s.path("nofolder/out.pgm").c_str(), g, 1, 1), pgmwrite::notopened);
  EXPECT_EQ(writedoubletopgm("", g, 1, 1), pgmwrite::notopened);
  errno = 0;
  EXPECT_EQ(writedoubletopgm("/dev/full", g, 1, 1), pgmwrite::failed);
  EXPECT_EQ(errno, ENOSPC);
}

// The range in lanes against the plain one: every length about the lanes' edges, the least and
// the largest value planted at every place, the 32-bit ends among them.
TEST(valuerange, sameasminmaxateveryplace) {
  std::mt19937 random(17);
  // The standard does not fix which numbers this distribution draws, so they may differ between
  // libraries; the expected range is therefore worked out from the values themselves.
  std::uniform_int_distribution<std::int32_t> value(-1000, 1000);
  // Lengths one below, at and one above 64 and 128 try full blocks with and without a remainder; 1
  // and 2 are far short of a block.
  for (const std::size_t n : {1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 300u}) {
    std::vector<std::int32_t> values(n);
    for (std::int32_t& v : values) v = value(random);
    for (std::size_t at = 0; at < n; ++at) {
      // The random values stay within -1000 and 1000, so each planted value is the sole least or
      // largest one, and missing its place changes the result.
      for (const std::int32_t planted : {INT32_MIN, INT32_MAX, -1001, 1001}) {
        SCOPED_TRACE(std::to_string(n) + " values, " + std::to_string(planted) + " at " +
                     std::to_string(at));
        std::vector<std::int32_t> v = values;
        v[at] = planted;
        // These zeros must not enter the result: for a single value INT32_MIN, both least and most
        // have to become INT32_MIN.
        std::int32_t least = 0, most = 0;
        valuerange(v.data(), n, least, most);
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        EXPECT_EQ(least, *low);
        EXPECT_EQ(most, *high);
      }
    }
  }
}

}  // namespace
