// The real gridfit on bowed rows and drifting periods (spotgen's warps, masked by spotmask):
// every true gap line found once within a tenth of a pixel at the image's ends, the warp's
// size told in the report and a warning, and a bow too deep for straight lines refused; and the
// warped lattice's cells, found from positions far off the straight lattice.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "curvefile.h"
#include "gridded.h"
#include "gridfile.h"
#include "latticefit.h"
#include "linecompare.h"
#include "run.h"
#include "spottable.h"

namespace {

constexpr double tolerance = 0.1;

// The number in the report's member "warp": {"size": N, ...}; -1 when it has none.
double warpsize(const std::string& report) {
  const std::string member = "\"warp\": {\"size\": ";
  const std::size_t at = report.find(member);
  return at == std::string::npos ? -1 : std::stod(report.substr(at + member.size()));
}

// Every true gap line of the scan in `dir`, `width` x `height`, found once within `tolerance`
// at the image's ends, and no other line.
void expecttruelines(const harness::scratch& dir, int width, int height) {
  const std::vector<gridline> truth = readgrid(*dir.read("truth.txt"), gridothers::skipped).lines;
  const gridread found = readgrid(dir.read("grid.txt").value_or(""), gridothers::malformed);
  ASSERT_EQ(found.problem, "");
  EXPECT_EQ(found.lines.size(), truth.size());
  for (const gridline& t : truth) {
    std::size_t takers = 0;
    double best = HUGE_VAL;
    for (const gridline& f : found.lines) {
      if (f.family != t.family) continue;
      const double end = t.family == linefamily::horizontal ? width - 1 : height - 1;
      const double gap = gapbetween(t, f, 0, end);
      best = std::min(best, gap);
      takers += gap < tolerance;
    }
    EXPECT_EQ(takers, 1u) << familyletter(t.family) << " line at " << t.position << ", nearest "
                          << best;
  }
}

struct warpcase {
  const char* name;
  std::vector<std::string> options;  // spotgen's, beyond the size
  double leastwarp;                  // the report's warp size is at least this
};

TEST(gridfitwarp, findsthelinesofbowedanddriftingarrays) {
  const warpcase cases[] = {
      // A straight lattice leaves the middle rows or the far columns off it.
      {"rows bowed by 3 px", {"--rowbow", "3"}, 1.5},
      {"columns bowed by 2.5 px, turned", {"--colbow", "2.5", "--rotation", "2"}, 1.2},
      {"column period drifting by 6 %", {"--coldrift", "0.06"}, 2},
      {"both periods drifting by 5 %, spots missing",
       {"--rowdrift", "0.05", "--coldrift", "0.05", "--missing", "0.05", "--seed", "4"},
       1.5},
      {"bows and drifts at once, turned, discs",
       {"--rowbow", "2", "--colbow", "-2", "--rowdrift", "0.04", "--coldrift", "-0.04",
        "--rotation", "-1.5", "--shape", "disc", "--radius", "2.5", "--seed", "9"},
       1.5},
      // The turn leaves lines that the image shows over a short stretch at its borders: their
      // own spots would tilt them.
      {"rows bowed, columns drifting, turned by 10 degrees",
       {"--rowbow", "3", "--coldrift", "0.05", "--rotation", "10", "--seed", "2"},
       1.5},
  };
  for (const warpcase& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    std::vector<std::string> args = {"--width",     "480", "--height",    "360",
                                     "--rowperiod", "12",  "--colperiod", "11"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const harness::outcome run = gridded(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("gridfit: warning: the lattice is warped: its spots lie up to "),
              std::string::npos)
        << run.err;

    expecttruelines(dir, 480, 360);
    EXPECT_GE(warpsize(*dir.read("grid.json")), c.leastwarp);
    for (const char* table : {"spots.tsv", "clutter.tsv"}) {
      for (const spotrecord& r : readspottable(*dir.read(table)).table.spots) {
        EXPECT_NE(r.status, spotstatus::outlier) << table << " " << r.gridrow << "," << r.gridcol;
      }
    }
  }
}

// Scans whose lattice is straight keep the straight lattice: no warp in the report, no warning.
TEST(gridfitwarp, astraightlatticestaysstraight) {
  const std::vector<std::string> cases[] = {
      {"--noise", "12", "--rotation", "3"},
      {"--rowperiod", "12.02", "--colperiod", "12.02", "--shape", "disc", "--radius", "1.5"},
      {"--missing", "0.3", "--specks", "40", "--seed", "5"},
  };
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options[1]);
    harness::scratch dir;
    std::vector<std::string> args = {"--width", "480", "--height", "360"};
    args.insert(args.end(), options.begin(), options.end());
    const harness::outcome run = gridded(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("warped"), std::string::npos) << run.err;
    EXPECT_EQ(warpsize(*dir.read("grid.json")), -1);
  }
}

// Specks of nearly a spot's size, 300 of them, about one a spot. Around an array of 14 x 20 or
// 13 x 18 spots the lattice holds the specks beyond it only by bending by most of a step from
// one cell to the next (it moved spots by 8 to 26 px, with lines on specks), which no array
// does. Over the whole scan the specks merged with spots leave them 0.7 to 0.8 px off even a
// warped lattice, whose 1 px bend then tells nothing (lines 0.9 px off, status 0). Either warp is
// refused: the scan with it, or the spots' own lattice is found by another way.
TEST(gridfitwarp, awarpthatfollowsspecksisnotcredible) {
  const struct {
    const char* name;
    std::vector<std::string> options;  // spotgen's, beyond the size and specks
    int status;
    std::string message;  // the reason, for status 4
  } cases[] = {
      {"steep, around an array",
       {"--rowperiod", "11.3", "--colperiod", "11.3", "--radius", "2", "--rowoffset", "40",
        "--coloffset", "40", "--spotrows", "14", "--spotcols", "20", "--seed", "4"},
       4,
       "gridfit: no grid: the spots lie on a lattice only where it bends by up to 0.73 of a step "
       "from one cell to the next, as no array does: clutter among the spots? crop the scan to "
       "the array\n"},
      {"steep, around an array, found by detection",
       {"--rowperiod", "12.7", "--colperiod", "12.7", "--radius", "4", "--rowoffset", "40",
        "--coloffset", "40", "--spotrows", "13", "--spotcols", "18", "--seed", "2"},
       0,
       ""},
      {"within the scatter, over the scan",
       {"--rowperiod", "18.6", "--colperiod", "18.6", "--radius", "1.5", "--seed", "4"},
       4,
       "gridfit: no credible grid: the spots lie 3.78 px off the lattice on average\n"},
      {"within the scatter, over the scan, found by detection",
       {"--rowperiod", "17", "--colperiod", "17", "--radius", "2", "--seed", "1"},
       0,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::scratch dir;
    std::vector<std::string> args = {"--width",  "300", "--height", "240",
                                     "--specks", "300", "--noise",  "3"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const harness::outcome run = gridded(dir, args);
    ASSERT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.find("warped"), std::string::npos) << run.err;
    if (c.status == 0) {
      expecttruelines(dir, 300, 240);
      continue;
    }
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(dir.read("grid.txt").has_value());
  }
}

// Rows bowed by 4 px at a period of 8: a straight line between two rows runs into the spots
// of one of them near the ends and the middle, so no grid is claimed.
TEST(gridfitwarp, refusesstraightlinesthatcrossspots) {
  harness::scratch dir;
  const harness::outcome run =
      gridded(dir, {"--width", "480", "--height", "360", "--rowperiod", "8", "--colperiod", "8",
                    "--radius", "2.5", "--rowbow", "4"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err.find("gridfit: no credible grid: the spot rows bow by up to "),
            run.err.find("gridfit: "))
      << run.err;
  EXPECT_NE(run.err.find("crop the scan to a part where they run straight"), std::string::npos);
  EXPECT_FALSE(dir.read("grid.txt").has_value());
}

// The curves of rows bowed by 3 px sag with the rows, from the middle of the image to its ends,
// each beside its straight line; a straight lattice has none.
TEST(gridfitwarp, curvesfollowthebow) {
  for (const char* bow : {"3", "0"}) {
    SCOPED_TRACE(bow);
    harness::scratch dir;
    ASSERT_EQ(gridded(dir, {"--width", "480", "--height", "360", "--rowbow", bow}).status, 0);
    const harness::outcome run = harness::run("gridfit",
                                              {"--curves", "curves.txt", "scan.pgm", "masked.pgm",
                                               "grid.txt", "spots.tsv", "lattice.txt"},
                                              dir.dir());
    ASSERT_EQ(run.status, 0) << run.err;
    const curvesread curves = readcurves(*dir.read("curves.txt"));
    ASSERT_EQ(curves.problem, "");
    const std::vector<gridline> lines =
        readgrid(*dir.read("grid.txt"), gridothers::malformed).lines;
    if (std::string(bow) == "0") {
      EXPECT_TRUE(curves.curves.empty());
      continue;
    }
    ASSERT_EQ(curves.curves.size(), lines.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const gridcurve& c = curves.curves[n];
      EXPECT_EQ(c.family, lines[n].family);
      EXPECT_NEAR(c.position, lines[n].position, 1e-6);
      if (c.family != linefamily::horizontal) continue;
      // spotgen's bow is 3 sin(pi column / 479): the middle sags nearly 3 px below the ends, and
      // 3 (1 - 2 / pi) px below the straight line through them all.
      const curvepoint first = c.points.front(), last = c.points.back();
      const curvepoint middle = c.points[c.points.size() / 2];
      const double chord = first.row + (last.row - first.row) * (middle.column - first.column) /
                                           (last.column - first.column);
      EXPECT_NEAR(middle.row - chord, 2.8, 0.2);
      const double straight = -(lines[n].r + lines[n].x * middle.column) / lines[n].y;
      EXPECT_NEAR(middle.row - straight, 3 * (1 - 2 / 3.14159265), 0.2);
    }
  }
}

// The cell of a position on a warped lattice, even where the warp has moved the spots by more
// than a step from the straight lattice.
TEST(gridfitwarp, cellsofawarpedlattice) {
  gridfit::fittedlattice grid{{5, 7}, {12, 0.3}, {-0.2, 11}, nullptr};
  auto warp = std::make_shared<gridfit::warpfield>();
  warp->middlerow = warp->middlecolumn = warp->halfrows = warp->halfcolumns = 20;
  // Terms 1, u, v, u^2, uv, v^2, ...: a column period drifting by a tenth, a sag of the rows.
  warp->column[5] = 0.1 * 11 * 20 / 2;
  warp->row[5] = -3;
  warp->row[14] = 1;
  grid.warp = warp;
  for (int i = 0; i <= 40; i += 4) {
    for (int j = 0; j <= 40; ++j) {
      const gridfit::point at = grid.at(i, j);
      for (const gridfit::point off : {gridfit::point{3, -3}, gridfit::point{-3, 2.5}}) {
        std::int32_t row = -1, column = -1;
        gridfit::cellfinder(grid).cellof({at.row + off.row, at.column + off.column}, row, column);
        EXPECT_EQ(row, i) << i << "," << j;
        EXPECT_EQ(column, j) << i << "," << j;
      }
    }
  }
  // Renumbered, a cell keeps its place.
  gridfit::fittedlattice moved = grid;
  moved.renumber(3, -2);
  const gridfit::point before = grid.at(7, 5), after = moved.at(4, 7);
  EXPECT_DOUBLE_EQ(after.row, before.row);
  EXPECT_DOUBLE_EQ(after.column, before.column);
}

}  // namespace
