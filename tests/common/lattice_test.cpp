#include "lattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

std::string written(const lattice& grid) {
  harness::scratch s;
  {
    textout out = textout::create(s.path("lattice.txt").c_str());
    writelattice(out, grid);
    EXPECT_TRUE(out.finish());
  }
  return s.read("lattice.txt").value_or("<missing>");
}

lattice squaregrid() {
  lattice grid;
  grid.rows = 100;
  grid.columns = 200;
  grid.originrow = 8;
  grid.origincolumn = 9;
  grid.rowsteprow = 16;
  grid.columnstepcolumn = 18;
  grid.spotheight = grid.spotwidth = 8;
  return grid;
}

const char squaretext[] =
    "rows 100\ncolumns 200\noriginrow 8\norigincolumn 9\nrowsteprow 16\nrowstepcolumn 0\n"
    "columnsteprow 0\ncolumnstepcolumn 18\nspotheight 8\nspotwidth 8\n";

TEST(latticefile, writesnamedvalues) {
  EXPECT_EQ(written(squaregrid()), squaretext);
  lattice odd = squaregrid();
  odd.originrow = 0.1;
  odd.rowstepcolumn = -1.0 / 3;
  odd.spotwidth = 2e-300 / 3;
  std::string text = written(odd);
  EXPECT_NE(text.find("originrow 0.10000000000000001\n"), std::string::npos) << text;
  EXPECT_NE(text.find("rowstepcolumn -0.33333333333333331\n"), std::string::npos) << text;
  EXPECT_NE(text.find("spotwidth 6.6666666666666668e-301\n"), std::string::npos) << text;
}

TEST(latticefile, roundtripsbits) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> real(-1e3, 1e3);
  for (int trial = 0; trial < 200; ++trial) {
    lattice grid;
    grid.rows = static_cast<std::int32_t>(random() % 100000 + 1);
    grid.columns = static_cast<std::int32_t>(random() % 100000 + 1);
    grid.originrow = real(random), grid.origincolumn = real(random);
    grid.rowsteprow = real(random), grid.rowstepcolumn = real(random);
    grid.columnsteprow = real(random), grid.columnstepcolumn = real(random);
    grid.spotheight = std::fabs(real(random)) + 1e-9,
    grid.spotwidth = std::fabs(real(random)) + 1e-9;
    lattice back;
    std::string why;
    ASSERT_TRUE(parselattice(written(grid), back, why)) << why;
    EXPECT_EQ(back.rows, grid.rows);
    EXPECT_EQ(back.columns, grid.columns);
    EXPECT_EQ(back.originrow, grid.originrow);
    EXPECT_EQ(back.origincolumn, grid.origincolumn);
    EXPECT_EQ(back.rowsteprow, grid.rowsteprow);
    EXPECT_EQ(back.rowstepcolumn, grid.rowstepcolumn);
    EXPECT_EQ(back.columnsteprow, grid.columnsteprow);
    EXPECT_EQ(back.columnstepcolumn, grid.columnstepcolumn);
    EXPECT_EQ(back.spotheight, grid.spotheight);
    EXPECT_EQ(back.spotwidth, grid.spotwidth);
  }
}

TEST(latticefile, readsanyorder) {
  lattice grid;
  std::string why;
  ASSERT_TRUE(parselattice(
      "spotwidth 4.5\nspotheight 8\ncolumnstepcolumn 18\ncolumnsteprow 0.5\nrowstepcolumn -1e-1\n"
      "rowsteprow 16\norigincolumn -3\noriginrow +2.25\ncolumns 7\nrows 5\n",
      grid, why))
      << why;
  EXPECT_EQ(grid.rows, 5);
  EXPECT_EQ(grid.columns, 7);
  EXPECT_EQ(grid.originrow, 2.25);
  EXPECT_EQ(grid.rowstepcolumn, -0.1);
  EXPECT_EQ(grid.columnsteprow, 0.5);
  EXPECT_EQ(grid.spotwidth, 4.5);
}

TEST(latticefile, refusesmalformed) {
  std::string base = squaretext;
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct row {
    std::string text, why;
  };
  const std::vector<row> cases = {
      {"", "rows is missing"},
      {replaced("spotwidth 8\n", ""), "spotwidth is missing"},
      {base + "rows 3\n", "rows is given twice"},
      {base.substr(0, base.size() - 1), "line 10 does not end with a newline"},
      {replaced("rows 100", "rows  100"), "rows is not a whole number of at least 1:  100"},
      {replaced("rows 100", "rows 0"), "rows is not a whole number of at least 1: 0"},
      {replaced("rows 100", "rows -4"), "rows is not a whole number of at least 1: -4"},
      {replaced("rows 100", "rows 2147483648"),
       "rows is not a whole number of at least 1: 2147483648"},
      {replaced("columns 200", "columns 2e2"), "columns is not a whole number of at least 1: 2e2"},
      {replaced("originrow 8", "originrow nan"), "originrow is not a finite number: nan"},
      {replaced("originrow 8", "originrow inf"), "originrow is not a finite number: inf"},
      {replaced("originrow 8", "originrow 8 "), "originrow is not a finite number: 8 "},
      {replaced("originrow 8", "originrow 1e999"), "originrow is not a finite number: 1e999"},
      {replaced("originrow 8", "originrow"), "line 3 is not a name and a value: originrow"},
      {replaced("originrow 8", "origin 8"), "line 3 is not a name and a value: origin 8"},
      {"\n" + base, "line 1 is not a name and a value: "},
      {replaced("spotheight 8", "spotheight 0"), "the spot height and width must be above 0"},
      {replaced("spotwidth 8", "spotwidth -1"), "the spot height and width must be above 0"},
      {replaced("columnsteprow 0\ncolumnstepcolumn 18", "columnsteprow 32\ncolumnstepcolumn 0"),
       "the row and column steps are parallel"},
      {replaced("columnstepcolumn 18", "columnstepcolumn 1e308"),
       "the row and column steps are parallel"},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.text);
    lattice grid;
    std::string why;
    EXPECT_FALSE(parselattice(c.text, grid, why));
    EXPECT_EQ(why, c.why);
  }
}

TEST(latticefile, readsfiles) {
  harness::scratch s;
  s.write("lattice.txt", squaretext);
  lattice grid;
  std::string why;
  EXPECT_TRUE(readlattice(s.path("lattice.txt").c_str(), grid, why)) << why;
  EXPECT_EQ(grid.columnstepcolumn, 18);
  std::string missing = s.path("none.txt");
  EXPECT_FALSE(readlattice(missing.c_str(), grid, why));
  EXPECT_EQ(why, "cannot read " + missing + ": No such file or directory");
}

void expectnear(point got, point want, double tolerance) {
  EXPECT_NEAR(got.row, want.row, tolerance);
  EXPECT_NEAR(got.column, want.column, tolerance);
}

// An axis-parallel lattice of round spots at whole positions is only shifted by half a pixel:
// the spots sit midway between pixel centres, where a spot's box is as wide on either side of
// its centre.
TEST(normalframe, halfpixelshift) {
  normalframe frame;
  ASSERT_TRUE(normalise(squaregrid(), frame));
  for (const affine* map : {&frame.fromscan, &frame.toscan}) {
    EXPECT_EQ(map->rowfromrow, 1);
    EXPECT_EQ(map->rowfromcolumn, 0);
    EXPECT_EQ(map->columnfromrow, 0);
    EXPECT_EQ(map->columnfromcolumn, 1);
  }
  EXPECT_EQ(frame.fromscan.rowshift, 0.5);
  EXPECT_EQ(frame.fromscan.columnshift, 0.5);
  EXPECT_EQ(frame.toscan.rowshift, -0.5);
  EXPECT_EQ(frame.toscan.columnshift, -0.5);
  EXPECT_EQ(frame.rows, 101);
  EXPECT_EQ(frame.columns, 201);
  EXPECT_EQ(frame.rowperiod, 16);
  EXPECT_EQ(frame.columnperiod, 18);
  EXPECT_EQ(frame.firstrow, 8.5);
  EXPECT_EQ(frame.firstcolumn, 9.5);
  plotargs args = latticeplotargs(frame);
  // The h lines start at -8 + 18 / 2 = 1, a period before the line half a pixel past the middle
  // 16.5 of the spot rows 8.5 and 24.5, so that the midlines between the lines round to the
  // pixel beyond each spot row's centre; the v lines at -7 + 16 / 2 = 1, a period before the line
  // past the middle 18.5 of the spot columns 9.5 and 27.5.
  EXPECT_EQ(args.columnperiod, 18);
  EXPECT_EQ(args.horizontaloffset, -8);
  EXPECT_EQ(args.rowperiod, 16);
  EXPECT_EQ(args.verticaloffset, -7);
  EXPECT_EQ(args.columnlimit, 201);
  EXPECT_EQ(args.rowlimit, 101);
}

// A fractional origin shifts the frame by less than a pixel so that the spots sit midway
// between pixel centres; the frame grows by a row to cover the scan.
TEST(normalframe, shiftstohalfpixels) {
  lattice grid = squaregrid();
  grid.originrow = 8.25;
  grid.origincolumn = 40.5;  // 40.5 - 2 * 18 = 4.5 is the first spot column
  normalframe frame;
  ASSERT_TRUE(normalise(grid, frame));
  EXPECT_EQ(frame.fromscan.rowshift, 0.25);
  EXPECT_EQ(frame.fromscan.columnshift, 0);
  EXPECT_EQ(frame.firstrow, 8.5);
  EXPECT_EQ(frame.firstcolumn, 4.5);
  EXPECT_EQ(frame.originrow, 8.5);
  EXPECT_EQ(frame.origincolumn, 40.5);
  EXPECT_EQ(frame.rows, 101);
  EXPECT_EQ(frame.columns, 200);
  plotargs args = latticeplotargs(frame);
  EXPECT_EQ(args.horizontaloffset, -8);
  EXPECT_EQ(args.verticaloffset, -12);  // v lines from -12 + 8 = -4, past the middle of -13.5, 4.5
}

// Spots 8 high and 4.5 wide: rows are squeezed by 3/4 and columns stretched by 4/3, so both
// become 6 across, with the spot area kept.
TEST(normalframe, unequalscales) {
  lattice grid = squaregrid();
  grid.spotwidth = 4.5;
  normalframe frame;
  ASSERT_TRUE(normalise(grid, frame));
  EXPECT_EQ(frame.rowperiod, 12);
  EXPECT_EQ(frame.columnperiod, 24);
  EXPECT_EQ(frame.fromscan.rowfromrow, 0.75);
  EXPECT_EQ(frame.fromscan.rowfromcolumn, 0);
  EXPECT_EQ(frame.fromscan.columnfromrow, 0);
  EXPECT_DOUBLE_EQ(frame.fromscan.columnfromcolumn, 4.0 / 3);
  EXPECT_EQ(frame.rows, 76);      // 99 * 3/4 + 0.5 = 74.75 rows past the first
  EXPECT_EQ(frame.columns, 267);  // 199 * 4/3 + 0.5 = 265.83
  EXPECT_EQ(frame.firstrow, 6.5);
  EXPECT_NEAR(frame.firstcolumn, 12.5, 1e-12);
  plotargs args = latticeplotargs(frame);
  // h lines from -11 + 24 / 2 = 1, past the middle of spot rows -5.5 and 6.5; v lines from
  // -5 + 12 / 2 = 1, past the middle of spot columns -11.5 and 12.5.
  EXPECT_EQ(args.horizontaloffset, -11);
  EXPECT_EQ(args.verticaloffset, -5);
}

// Periods are rounded to whole pixels, so that every spot of the frame sits at the same place
// within its pixel; the spots stay round to within the rounding.
TEST(normalframe, wholeperiods) {
  lattice grid = squaregrid();
  grid.rowsteprow = 16.4;
  grid.columnstepcolumn = 17.6;
  normalframe frame;
  ASSERT_TRUE(normalise(grid, frame));
  EXPECT_EQ(frame.rowperiod, 16);
  EXPECT_EQ(frame.columnperiod, 18);
  EXPECT_DOUBLE_EQ(frame.fromscan.rowfromrow, 16 / 16.4);
  EXPECT_DOUBLE_EQ(frame.fromscan.columnfromcolumn, 18 / 17.6);
}

// A lattice turned by 30 degrees with round spots: the map is a pure rotation.
TEST(normalframe, purerotation) {
  const double turn = std::acos(-1.0) / 6;
  lattice grid;
  grid.rows = 300;
  grid.columns = 400;
  grid.originrow = 20;
  grid.origincolumn = 30;
  grid.rowsteprow = 16 * std::cos(turn), grid.rowstepcolumn = -16 * std::sin(turn);
  grid.columnsteprow = 16 * std::sin(turn), grid.columnstepcolumn = 16 * std::cos(turn);
  grid.spotheight = grid.spotwidth = 5;
  normalframe frame;
  ASSERT_TRUE(normalise(grid, frame));
  EXPECT_EQ(frame.rowperiod, 16);
  EXPECT_EQ(frame.columnperiod, 16);
  const affine& m = frame.fromscan;
  EXPECT_NEAR(m.rowfromrow, std::cos(turn), 1e-15);
  EXPECT_NEAR(m.rowfromcolumn, -std::sin(turn), 1e-15);
  EXPECT_NEAR(m.columnfromrow, std::sin(turn), 1e-15);
  EXPECT_NEAR(m.columnfromcolumn, std::cos(turn), 1e-15);
  // The bounding box of the turned scan: 299 cos + 399 sin rows, 299 sin + 399 cos columns.
  EXPECT_EQ(frame.rows, static_cast<int>(std::ceil(299 * std::cos(turn) + 399 * std::sin(turn) +
                                                   m.rowshift - 399 * std::sin(turn))) +
                            1);
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j) {
      point spot = {grid.originrow + i * grid.rowsteprow + j * grid.columnsteprow,
                    grid.origincolumn + i * grid.rowstepcolumn + j * grid.columnstepcolumn};
      expectnear(apply(m, spot), {frame.originrow + 16 * i, frame.origincolumn + 16 * j}, 1e-12);
    }
}

lattice randomgrid(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double pi = std::acos(-1.0);
  double turn = (unit(random) - 0.5) * pi;
  double shear = (unit(random) - 0.5) * 0.4;
  double rowperiod = 4 + 40 * unit(random), columnperiod = 4 + 40 * unit(random);
  lattice grid;
  grid.rows = static_cast<std::int32_t>(random() % 1000 + 1);
  grid.columns = static_cast<std::int32_t>(random() % 1000 + 1);
  grid.originrow = (unit(random) - 0.2) * 50, grid.origincolumn = (unit(random) - 0.2) * 50;
  grid.rowsteprow = rowperiod * std::cos(turn), grid.rowstepcolumn = -rowperiod * std::sin(turn);
  grid.columnsteprow = columnperiod * std::sin(turn + shear);
  grid.columnstepcolumn = columnperiod * std::cos(turn + shear);
  grid.spotheight = 2 + 10 * unit(random), grid.spotwidth = 2 + 10 * unit(random);
  return grid;
}

// On turned, sheared, stretched lattices: the spots land on the frame's axis-parallel lattice,
// the frame just covers the scan, the placement suits latticeplot, and the maps and lines go
// there and back.
TEST(normalframe, roundtrips) {
  std::mt19937_64 random(11);
  for (int trial = 0; trial < 500; ++trial) {
    lattice grid = randomgrid(random);
    SCOPED_TRACE(trial);
    normalframe frame;
    ASSERT_TRUE(normalise(grid, frame));
    EXPECT_EQ(std::fmod(frame.rowperiod, 1), 0);
    EXPECT_EQ(std::fmod(frame.columnperiod, 1), 0);
    const affine& to = frame.fromscan;
    const affine& back = frame.toscan;

    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) {
        point spot = {grid.originrow + i * grid.rowsteprow + j * grid.columnsteprow,
                      grid.origincolumn + i * grid.rowstepcolumn + j * grid.columnstepcolumn};
        point mapped = apply(to, spot);
        expectnear(
            mapped,
            {frame.originrow + i * frame.rowperiod, frame.origincolumn + j * frame.columnperiod},
            1e-9);
        expectnear(apply(back, mapped), spot, 1e-9);
      }

    double lastrow = grid.rows - 1, lastcolumn = grid.columns - 1;
    double highrow = 0, highcolumn = 0;
    for (point corner :
         {point{0, 0}, point{0, lastcolumn}, point{lastrow, 0}, point{lastrow, lastcolumn}}) {
      point p = apply(to, corner);
      EXPECT_GE(p.row, -1e-9);
      EXPECT_GE(p.column, -1e-9);
      highrow = std::max(highrow, p.row), highcolumn = std::max(highcolumn, p.column);
    }
    EXPECT_LE(highrow, frame.rows - 1 + 1e-9);
    EXPECT_GT(highrow, frame.rows - 2);
    EXPECT_LE(highcolumn, frame.columns - 1 + 1e-9);
    EXPECT_GT(highcolumn, frame.columns - 2);

    EXPECT_GE(frame.firstrow, 0.5);
    EXPECT_LT(frame.firstrow, frame.rowperiod + 1);
    EXPECT_NEAR(std::remainder(frame.firstrow - frame.originrow, frame.rowperiod), 0, 1e-9);
    EXPECT_EQ(std::fabs(std::remainder(frame.firstrow, 1)), 0.5);
    EXPECT_NEAR(std::remainder(frame.firstcolumn - frame.origincolumn, frame.columnperiod), 0,
                1e-9);
    EXPECT_EQ(std::fabs(std::remainder(frame.firstcolumn, 1)), 0.5);
    // latticeplot's first lines: midway between the first spot row (and column) and the one
    // before, or half a pixel past it.
    const plotargs args = latticeplotargs(frame);
    const double hpast = static_cast<double>(args.horizontaloffset) + args.columnperiod / 2 -
                         (frame.firstrow - frame.rowperiod / 2);
    const double vpast = static_cast<double>(args.verticaloffset) + args.rowperiod / 2 -
                         (frame.firstcolumn - frame.columnperiod / 2);
    EXPECT_TRUE(hpast == 0 || hpast == 0.5) << hpast;
    EXPECT_TRUE(vpast == 0 || vpast == 0.5) << vpast;

    // Spots more than 15 % out of round become round, the spot area kept; rounder ones keep
    // the scale; each period to the nearest whole pixel.
    const double aspect = grid.spotheight / grid.spotwidth;
    const double stretch = aspect < 1 / 1.15 || aspect > 1.15 ? std::sqrt(aspect) : 1;
    EXPECT_LE(
        std::fabs(frame.rowperiod - std::hypot(grid.rowsteprow, grid.rowstepcolumn) / stretch),
        0.5);
    EXPECT_LE(std::fabs(frame.columnperiod -
                        std::hypot(grid.columnsteprow, grid.columnstepcolumn) * stretch),
              0.5);

    // A line of the frame, through two of its points, comes back through their scan images.
    std::uniform_real_distribution<double> coordinate(0, 100);
    point a = {coordinate(random), coordinate(random)};
    point b = {coordinate(random), coordinate(random)};
    lineequation inframe = {a.row - b.row, b.column - a.column, 0};
    inframe.r = -(inframe.x * a.column + inframe.y * a.row);
    lineequation inscan = linebefore(to, inframe);
    for (point p : {a, b}) {
      point q = apply(back, p);
      double scale = std::hypot(inscan.x, inscan.y);
      EXPECT_NEAR((inscan.x * q.column + inscan.y * q.row + inscan.r) / scale, 0, 1e-9);
    }
  }
}

TEST(affinemap, inverseandlineareexactonsimplemaps) {
  affine m;
  m.rowfromrow = 2, m.rowfromcolumn = 0, m.rowshift = 3;
  m.columnfromrow = 0, m.columnfromcolumn = 0.5, m.columnshift = -1;
  affine back = inverse(m);
  EXPECT_EQ(back.rowfromrow, 0.5);
  EXPECT_EQ(back.rowshift, -1.5);
  EXPECT_EQ(back.columnfromcolumn, 2);
  EXPECT_EQ(back.columnshift, 2);
  point p = apply(m, {5, 6});
  EXPECT_EQ(p.row, 13);
  EXPECT_EQ(p.column, 2);
  // The frame line row' = 13 (y = 1, r = -13) is the scan line 2 row + 3 = 13: row = 5.
  lineequation line = linebefore(m, {0, 1, -13});
  EXPECT_EQ(line.x, 0);
  EXPECT_EQ(line.y, 2);
  EXPECT_EQ(line.r, -10);
  // A quarter turn: column' = row, row' = -column; the frame line column' = 4 is row = 4.
  affine quarter;
  quarter.rowfromrow = 0, quarter.rowfromcolumn = -1;
  quarter.columnfromrow = 1, quarter.columnfromcolumn = 0;
  line = linebefore(quarter, {1, 0, -4});
  EXPECT_EQ(line.x, 0);
  EXPECT_EQ(line.y, 1);
  EXPECT_EQ(line.r, -4);
}

TEST(normalframe, refusesframestoolarge) {
  lattice grid = squaregrid();
  grid.rows = grid.columns = 50000;
  normalframe frame;
  EXPECT_FALSE(normalise(grid, frame));
  grid = squaregrid();
  grid.spotheight = 1e-12;  // the column period rounds to 0
  EXPECT_FALSE(normalise(grid, frame));
}

}  // namespace
