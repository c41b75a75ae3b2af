#pragma once
// The small scan, spot table, grids and lattice that gridshow's picture tests draw, and the
// reading of the pictures drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gridshow.h"
#include "run.h"
#include "scene.h"

namespace gridshow {
// For the checks of colours, found by argument-dependent lookup.
inline bool operator==(colour a, colour b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(colour a, colour b) {
  return !(a == b);
}
inline std::ostream& operator<<(std::ostream& out, colour c) {
  return out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}
}  // namespace gridshow

namespace picturetest {

// 60 columns by 40 rows of a faint texture, 0..10 of 255, with bright boxes where the spots of
// the table below lie.
constexpr int imagecolumns = 60, imagerows = 40;
struct box {
  int minrow, mincol, maxrow, maxcol;
};
constexpr box usedbox{8, 8, 12, 12}, borderbox{20, 50, 24, 54}, oddbox{20, 8, 24, 12},
    outlierbox{28, 30, 32, 34}, clutterbox{30, 52, 34, 56}, weakbox{8, 28, 12, 32};
inline const std::string image = [] {
  std::vector<int> values;
  for (int r = 0; r < imagerows; ++r) {
    for (int c = 0; c < imagecolumns; ++c) {
      bool inbox = false;
      for (const box& b : {usedbox, borderbox, oddbox, outlierbox, clutterbox, weakbox}) {
        inbox = inbox || (r >= b.minrow && r <= b.maxrow && c >= b.mincol && c <= b.maxcol);
      }
      values.push_back(inbox ? 200 : (r * 7 + c * 3) % 11);
    }
  }
  return harness::writtenpgm(imagecolumns, imagerows, values);
}();
inline const std::string imageline = "Image is 40x60 with max graylevel 255\n";

// The measures of a cell in the spot table, the same for every cell here.
inline const std::string measures =
    "\t21\t100.000\t100.000\t5.000\t40\t5.000\t5.000\t1.000\t95.000\t95.000\t0";
inline std::string record(const box& b, const char* status, const char* flags) {
  char text[200];
  std::snprintf(text, sizeof text, "0\t0\t0\t%.4f\t%.4f\t%d\t%d\t%d\t%d\t%s\t%s",
                (b.minrow + b.maxrow) / 2.0, (b.mincol + b.maxcol) / 2.0, b.minrow, b.mincol,
                b.maxrow, b.maxcol, status, flags);
  return text + measures + "\n";
}
inline const std::string tableheader =
    "block\tgridrow\tgridcol\trow\tcolumn\tminrow\tmincol\tmaxrow\tmaxcol\tstatus\tflags\t"
    "fgpixels\tfgmean\tfgmedian\tfgsd\tbgpixels\tbgmean\tbgmedian\tbgsd\tnet\tsnr\tsaturated\n";
inline const std::string clutterrecord = record(clutterbox, "clutter", "clutter");
inline const std::string spots =
    tableheader + record(usedbox, "used", "found") + record(borderbox, "border", "found,border") +
    record(oddbox, "odd", "found,odd") + record(outlierbox, "outlier", "outlier,clutter") +
    clutterrecord + "0\t0\t1\t10.0000\t40.0000\tNA\tNA\tNA\tNA\tmissing\tmissing" + measures +
    "\n" + record(weakbox, "used", "found,weak");
// An h line along row 16 and a v line along column 45, away from every spot and mark.
inline const std::string gridtext = "h 0 1 -16 16\nv 1 0 -45 45\n";
inline const std::string reference = "h 0 1 -16 16\nv 1 0 -47 47\n";
// Periods of 10, upright.
inline const std::string latticetext =
    "rows 40\ncolumns 60\noriginrow 10\norigincolumn 10\nrowsteprow 10\nrowstepcolumn 0\n"
    "columnsteprow 0\ncolumnstepcolumn 10\nspotheight 5\nspotwidth 5\n";
inline const std::string summary = "10.000000\t10.000000\t0.000000\t2\t0.123456\t0\n";

inline const std::map<std::string, std::string> inputs = {
    {"image.pgm", image},         {"grid.txt", gridtext},       {"spots.txt", spots},
    {"reference.txt", reference}, {"lattice.txt", latticetext}, {"row.tsv", summary}};

// A binary PPM: its size and pixels.
struct ppmimage {
  int columns = 0, rows = 0;
  std::string pixels;
  gridshow::colour at(int row, int column) const {
    const std::size_t i = (static_cast<std::size_t>(row) * columns + column) * 3;
    return {static_cast<std::uint8_t>(pixels[i]), static_cast<std::uint8_t>(pixels[i + 1]),
            static_cast<std::uint8_t>(pixels[i + 2])};
  }
};

// False when the text is not "P6 W H 255" and its pixels.
inline bool readppm(const std::string& ppm, ppmimage& p) {
  std::istringstream in(ppm);
  std::string magic;
  int top = 0;
  if (!(in >> magic >> p.columns >> p.rows >> top) || magic != "P6" || top != 255) return false;
  in.get();
  p.pixels = ppm.substr(static_cast<std::size_t>(in.tellg()));
  return p.pixels.size() == static_cast<std::size_t>(p.columns) * p.rows * 3;
}

// The picture gridshow draws with `options` (the files of `inputs` given), decoded.
inline ppmimage drawn(const std::vector<std::string>& options, const std::string& picture = image,
                      const std::string& files = "image.pgm grid.txt",
                      const std::map<std::string, std::string>& more = {}) {
  harness::scratch dir;
  for (const auto& [name, content] : inputs) dir.write(name, content);
  for (const auto& [name, content] : more) dir.write(name, content);
  dir.write("image.pgm", picture);
  std::vector<std::string> args = options;
  std::istringstream words(files + " out.ppm");
  for (std::string word; words >> word;) args.push_back(word);
  const harness::outcome o = harness::run("gridshow", args, dir.dir());
  EXPECT_EQ(o.status, 0) << o.err;
  ppmimage p;
  EXPECT_TRUE(readppm(dir.read("out.ppm").value_or(""), p));
  return p;
}

inline gridshow::colour rgb(gridshow::shade s) {
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  return {byte(s.red), byte(s.green), byte(s.blue)};
}

inline bool grey(gridshow::colour c) {
  return c.red == c.green && c.green == c.blue;
}

// Whether each part of `c` lies within `within` of `of`'s: a mark drawn anti-aliased.
inline bool closeto(gridshow::colour c, gridshow::colour of, int within) {
  return std::abs(c.red - of.red) <= within && std::abs(c.green - of.green) <= within &&
         std::abs(c.blue - of.blue) <= within;
}

}  // namespace picturetest
