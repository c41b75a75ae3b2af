// The true grid written by spotgen against its image: the spots that spotmask and spotbox find
// in the image sit where the truth puts the grid, and its gap lines run midway between them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

struct found {
  int row, col;
  bool onborder;  // the box touches the image border, so the spot may be cut
};

struct gap {
  char family;
  double x, y, r;
};

struct truth {
  std::map<std::string, double> items;
  std::vector<gap> gaps;
};

truth readtruth(const std::string& text) {
  truth t;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "h" || word == "v") {
      gap g{word[0], 0, 0, 0};
      double position = 0;
      in >> g.x >> g.y >> g.r >> position;
      t.gaps.push_back(g);
    } else {
      in >> t.items[word];
    }
  }
  return t;
}

std::vector<found> readgroups(const std::string& text, int width, int height) {
  std::vector<found> groups;
  std::istringstream in(text);
  long label, minrow, mincol, maxrow, maxcol;
  int centrerow, centrecol;
  double size, ratio;
  while (in >> label >> minrow >> mincol >> maxrow >> maxcol >> centrerow >> centrecol >> size >>
         ratio) {
    groups.push_back({centrerow, centrecol,
                      minrow == 0 || mincol == 0 || maxrow == height - 1 || maxcol == width - 1});
  }
  return groups;
}

// Distance from a point to a gap line across the line, with its sign.
double across(const gap& g, double row, double col) {
  return (g.x * col + g.y * row + g.r) / std::hypot(g.x, g.y);
}

struct agreement {
  const char* name;
  std::vector<std::string> options;
  int width, height;
  double radius, missing;
};

TEST(spotgen, truthagreeswithimage) {
  const agreement cases[] = {
      {"the defaults", {}, 256, 256, 3, 0},
      {"unequal periods, offsets and missing spots",
       {"--rowperiod", "12", "--colperiod", "19", "--rowoffset", "10", "--coloffset", "4",
        "--missing", "0.2", "--seed", "5"},
       300,
       240,
       3,
       0.2},
      {"turned by 3 degrees, more noise",
       {"--rowperiod", "14", "--colperiod", "14", "--rotation", "3", "--noise", "8"},
       280,
       280,
       3,
       0},
      {"discs turned by -2 degrees",
       {"--rowperiod", "9", "--colperiod", "11.5", "--rotation", "-2", "--shape", "disc",
        "--radius", "2.5", "--spread", "0.4", "--seed", "77"},
       200,
       180,
       2.5,
       0},
  };
  for (const agreement& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--width", std::to_string(c.width), "--height",
                             std::to_string(c.height), "image.pgm", "truth.txt"});
    ASSERT_EQ(harness::run("spotgen", args, s.dir()).status, 0);
    ASSERT_EQ(harness::run("spotmask", {"image.pgm", "masked.pgm"}, s.dir()).status, 0);
    ASSERT_EQ(
        harness::run("spotbox", {"masked.pgm", "boxes.pgm", "groups.txt", "-nolimits"}, s.dir())
            .status,
        0);
    const truth t = readtruth(s.read("truth.txt").value_or(""));
    std::vector<found> groups;
    for (const found& g : readgroups(s.read("groups.txt").value_or(""), c.width, c.height)) {
      if (!g.onborder) groups.push_back(g);
    }

    const double rowperiod = t.items.at("rowperiod"), colperiod = t.items.at("colperiod");
    const double rowoffset = t.items.at("rowoffset"), coloffset = t.items.at("coloffset");
    const double a = t.items.at("rotation") * 3.14159265358979323846 / 180;
    const double crow = (c.height - 1) / 2.0, ccol = (c.width - 1) / 2.0;
    const double sn = std::sin(a), cs = std::cos(a);

    // Every group centre away from the border lies within a pixel of a spot of the true grid,
    // and most spots wholly inside the image that are not missing are found. (spotbox drops a
    // spot whose box is one pixel narrower than it is tall, as spots centred between pixels
    // often are.)
    int inside = 0;
    for (int i = 0; rowoffset + i * rowperiod < c.height + c.width; ++i) {
      for (int j = 0; coloffset + j * colperiod < c.height + c.width; ++j) {
        const double dr = rowoffset + i * rowperiod - crow, dc = coloffset + j * colperiod - ccol;
        const double row = crow + dc * sn + dr * cs, col = ccol + dc * cs - dr * sn;
        const double margin = c.radius + 1;
        inside += row >= margin && row <= c.height - 1 - margin && col >= margin &&
                  col <= c.width - 1 - margin;
      }
    }
    for (const found& g : groups) {
      SCOPED_TRACE(std::to_string(g.row) + "," + std::to_string(g.col));
      const double dr = g.row - crow, dc = g.col - ccol;
      const double urow = crow - dc * sn + dr * cs, ucol = ccol + dc * cs + dr * sn;
      const long i = std::lround((urow - rowoffset) / rowperiod);
      const long j = std::lround((ucol - coloffset) / colperiod);
      EXPECT_GE(i, 0);
      EXPECT_GE(j, 0);
      const double sr = rowoffset + static_cast<double>(i) * rowperiod - crow;
      const double sc = coloffset + static_cast<double>(j) * colperiod - ccol;
      EXPECT_LE(std::fabs(crow + sc * sn + sr * cs - g.row), 1.0);
      EXPECT_LE(std::fabs(ccol + sc * cs - sr * sn - g.col), 1.0);
    }
    EXPECT_GE(static_cast<double>(groups.size()), 0.6 * (1 - c.missing) * inside);

    // A group between the first and the last gap line of a family lies half a period from the
    // nearest one, give or take a pixel.
    for (char family : {'h', 'v'}) {
      SCOPED_TRACE(family);
      const double period = family == 'h' ? rowperiod : colperiod;
      std::vector<gap> lines;
      for (const gap& g : t.gaps) {
        if (g.family == family) lines.push_back(g);
      }
      ASSERT_GE(lines.size(), 2u);
      int checked = 0;
      for (const found& g : groups) {
        const double first = across(lines.front(), g.row, g.col);
        const double last = across(lines.back(), g.row, g.col);
        if ((first > 0) == (last > 0)) continue;
        double nearest = std::fabs(first);
        for (const gap& l : lines) nearest = std::min(nearest, std::fabs(across(l, g.row, g.col)));
        EXPECT_NEAR(nearest, period / 2, 1.0);
        ++checked;
      }
      EXPECT_GT(checked, 0);
    }
  }
}

}  // namespace
