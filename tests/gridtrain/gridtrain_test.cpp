// The trainer loop and the trimming of the training sets before it: the trimmed sets train the
// same lines as the full ones, every line lies at the maximum margin of its set, and the loop
// reports what it could not train.

#include "gridtrain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundeq.h"
#include "linecompare.h"
#include "run.h"
#include "setcut.h"
#include "settrim.h"

namespace {

TEST(gridtrain, planning) {
  struct row {
    const char* name;
    std::string_view text;
    gridtrain::verdict what;
    std::int32_t column, row;
    const char* moved;
  };
  using gridtrain::verdict;
  const row rows[] = {
      {"both classes", "+1 1:2 2:3\n-1 1:2 2:3\n", verdict::trained, 2, 3,
       "+1 1:0 2:0\n-1 1:0 2:0\n"},
      {"one class", "+1 1:2 2:3\n+1 1:4 2:3\n", verdict::oneclass, 0, 0, ""},
      {"empty, as a missing file", "", verdict::oneclass, 0, 0, ""},
      // A last line without its newline counts; a line that is no data line does not.
      {"last line unended", "+1 1:2 2:3\n-1 1:4 2:5", verdict::trained, 3, 4,
       "+1 1:-1 2:-1\n-1 1:1 2:1\n"},
      {"no data line, one class", "+1 1:2 2:3\n-1 is no data line\n", verdict::oneclass, 0, 0, ""},
      // svm-train would refuse the file: the line fails rather than train on part of it.
      {"no data line, both classes", "+1 1:2 2:3\n-1 1:4 2:5\nx\n", verdict::failed, 0, 0, ""},
      {"blank line", "+1 1:2 2:3\n\n-1 1:4 2:5\n", verdict::failed, 0, 0, ""},
      // The middle of the bounding box, rounded up, also below zero; at the 32-bit ends the
      // moved points still fit.
      {"rounded up", "-1 1:-3 2:3480\n+1 1:0 2:3485\n", verdict::trained, -1, 3483,
       "-1 1:-2 2:-3\n+1 1:1 2:2\n"},
      {"32-bit ends", "-1 1:-2147483648 2:0\n+1 1:2147483647 2:-1\n", verdict::trained, 0, 0,
       "-1 1:-2147483648 2:0\n+1 1:2147483647 2:-1\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const gridtrain::lineplan plan = gridtrain::planline(r.text);
    EXPECT_EQ(plan.what, r.what);
    EXPECT_EQ(plan.middle.column, r.column);
    EXPECT_EQ(plan.middle.row, r.row);
    std::string moved;
    for (const trainingpoint& p : plan.moved) appendpoint(moved, p);
    EXPECT_EQ(moved, r.moved);
  }
}

// sidelabel puts a set's midline points on the other family's first and last segment: a side
// with those alone has no spots, and its line would lie where the rough grid put it.
TEST(gridtrain, midlinepointsalonearenoside) {
  const std::vector<segment> segments = {{5, 17.2f, 300, 17.2f},
                                         {5, 512.6f, 300, 512.6f},
                                         {8, 17.2f, 8, 512.6f},
                                         {24, 17.2f, 24, 512.6f}};
  const segmentfamilies f = splitfamilies(segments);
  const std::optional<gridtrain::midlineends> h = gridtrain::midlinesof(f, true);
  const std::optional<gridtrain::midlineends> v = gridtrain::midlinesof(f, false);
  ASSERT_TRUE(h && v);
  EXPECT_FALSE(h->byrow);
  EXPECT_EQ(h->first, 17);
  EXPECT_EQ(h->last, 513);
  EXPECT_TRUE(v->byrow);
  EXPECT_EQ(v->first, 8);
  EXPECT_EQ(v->last, 24);
  const std::string midlinesabove = "-1 1:17 2:8\n-1 1:513 2:8\n+1 1:100 2:24\n+1 1:17 2:24\n";
  EXPECT_EQ(gridtrain::planline(midlinesabove, h).what, gridtrain::verdict::oneclass);
  EXPECT_EQ(gridtrain::planline(midlinesabove).what, gridtrain::verdict::trained);
  // A spot above as well: two sides.
  EXPECT_EQ(gridtrain::planline(midlinesabove + "-1 1:100 2:8\n", h).what,
            gridtrain::verdict::trained);
  // For a v line's set the ends are rows.
  EXPECT_EQ(gridtrain::planline("-1 1:10 2:8\n-1 1:10 2:24\n+1 1:30 2:100\n", v).what,
            gridtrain::verdict::oneclass);
  // No segment of the other family: no midline points.
  EXPECT_FALSE(gridtrain::midlinesof(splitfamilies({segments[2], segments[3]}), true));
}

TEST(gridtrain, placingandtally) {
  // A v line 0.5 right of its origin (7, 100) lies at column 7.5, at the middle row too.
  gridtrain::lineresult placed =
      gridtrain::placeline(linefamily::vertical, {1, 0, -0.5}, {7, 100}, 11, 50);
  EXPECT_EQ(placed.what, gridtrain::verdict::trained);
  EXPECT_EQ(placed.line.r, -7.5);
  EXPECT_EQ(placed.line.position, 7.5);
  // A slanted h line row = 0.5 column + 1 about (10, 20): row - 20 = 0.5 (column - 10) + 1.
  placed = gridtrain::placeline(linefamily::horizontal, {-0.5, 1, -1}, {10, 20}, 100, 201);
  EXPECT_EQ(placed.line.r, -16);
  EXPECT_EQ(placed.line.position, 66);  // at the middle column 100
  placed = gridtrain::placeline(linefamily::horizontal, {1, 0, -3}, {4, 4}, 10, 10);
  EXPECT_EQ(placed.what, gridtrain::verdict::noline);

  using gridtrain::verdict;
  std::vector<gridtrain::lineresult> results(5);
  results[0].what = results[1].what = verdict::trained;
  results[2].what = verdict::oneclass;
  results[3].what = verdict::failed;
  results[4].what = verdict::noline;
  EXPECT_EQ(gridtrain::summary(gridtrain::count(results)),
            "2 lines trained, 1 border lines without spots on one side, 2 trainings failed");
  EXPECT_EQ(gridtrain::summary(gridtrain::count({results[0]})), "1 lines trained");
}

struct scan {
  const char* name;
  int size;
  int period;
  double noise;
  double missing;
};

// Runs one step of the chain in `s`; fails the test when it does not end with status 0.
std::string step(const harness::scratch& s, const std::string& program,
                 const std::vector<std::string>& args, const std::string& input = {}) {
  harness::outcome o = harness::run(program, args, s.dir(), input);
  EXPECT_EQ(o.status, 0) << program << ": " << o.err;
  return o.out;
}

// The line svm-train gives on the coordinates of the set at `path` as they are, as boundeq
// reads it from the model file.
gridline rawline(const harness::scratch& s, const std::string& path, linefamily family) {
  const std::string model = s.path("raw.model");
  const std::string command = "svm-train -q -t 0 -e " + std::to_string(gridtrain::tolerance) +
                              " '" + s.path(path) + "' '" + model + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::FILE* in = std::fopen(model.c_str(), "r");
  boundeq::linesums sums;
  boundeq::readfault fault;
  EXPECT_TRUE(in != nullptr && boundeq::makeline(in, sums, fault) == boundeq::model::read);
  if (in != nullptr) std::fclose(in);
  const lineequation e = boundeq::scaleline(sums);
  return {family, e.x, e.y, e.r, 0};
}

// The sets of small scans, whose coordinates svm-train handles well as they are: the lines are
// those of the trimmed sets, and the lines of the raw coordinates within 0.001 px; the lines
// trained in the process are svm-train's on the files of the moved points.
TEST(gridtrain, trimmedsetstrainthesamelines) {
  const scan scans[] = {
      {"period 10", 160, 10, 0, 0},
      {"period 16, noise", 224, 16, 12, 0},
      {"period 24, missing spots", 288, 24, 4, 0.15},
  };
  for (const scan& c : scans) {
    SCOPED_TRACE(c.name);
    harness::scratch s;
    const std::string size = std::to_string(c.size), period = std::to_string(c.period);
    const std::string offset = std::to_string(c.period / 2);
    step(s, "spotgen",
         {"--width", size, "--height", size, "--rowperiod", period, "--colperiod", period,
          "--radius", std::to_string(c.period / 4), "--noise", std::to_string(c.noise), "--missing",
          std::to_string(c.missing), "scan.pgm", "truth.txt"});
    step(s, "spotmask", {"scan.pgm", "masked.pgm"});
    step(s, "spotbox", {"masked.pgm", "boxes.pgm", "groups.txt", "-nolimits"});
    // The rough lines midway between the spot rows and columns, which lie at offset + i period.
    s.write("lines.txt", step(s, "latticeplot", {period, offset, period, offset, size, size}));
    const std::string full = step(s, "sidelabel", {"groups.txt", "lines.txt"});
    const std::string trimmed = step(s, "settrim", {"lines.txt"}, full);
    ASSERT_LT(trimmed.size(), full.size() / 2);
    ASSERT_EQ(::mkdir(s.path("full").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(s.path("trimmed").c_str(), 0755), 0);
    step(s, "setcut", {"full"}, full);
    step(s, "setcut", {"trimmed"}, trimmed);
    step(s, "gridtrain", {"lines.txt", "full", "scan.pgm", "full.txt"});
    step(s, "gridtrain", {"lines.txt", "trimmed", "scan.pgm", "trimmed.txt"});
    const gridread a = readgrid(*s.read("full.txt"), gridothers::malformed);
    const gridread b = readgrid(*s.read("trimmed.txt"), gridothers::malformed);
    ASSERT_EQ(a.problem, "");
    ASSERT_EQ(b.problem, "");
    ASSERT_EQ(a.lines.size(), b.lines.size());
    ASSERT_GT(a.lines.size(), 10u);
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
      ASSERT_EQ(a.lines[i].family, b.lines[i].family);
      for (double t : {0.0, c.size - 1.0}) {
        EXPECT_NEAR(crossing(a.lines[i], t), crossing(b.lines[i], t), 0.01) << i;
      }
    }
    std::size_t trained = 0;
    for (std::int64_t k = 1; s.read(setcut::listpath("trimmed", k)); ++k) {
      const std::string set = setcut::listpath("trimmed", k);
      if (gridtrain::planline(*s.read(set)).what != gridtrain::verdict::trained) continue;
      ASSERT_LT(trained, b.lines.size());
      const gridline& found = b.lines[trained++];
      const gridline raw = rawline(s, set, found.family);
      for (double t : {0.0, c.size - 1.0})
        EXPECT_NEAR(crossing(found, t), crossing(raw, t), 0.001) << set;
      // Trained in the process, the moved points give svm-train's model on their file, bit for
      // bit.
      const gridtrain::lineplan plan = gridtrain::planline(*s.read(set));
      std::string moved;
      for (const trainingpoint& p : plan.moved) appendpoint(moved, p);
      s.write("moved.svm", moved);
      lineequation line{};
      ASSERT_TRUE(gridtrain::trainline(plan.moved, line));
      const gridline file = rawline(s, "moved.svm", found.family);
      EXPECT_EQ(line.x, file.x) << set;
      EXPECT_EQ(line.y, file.y) << set;
      EXPECT_EQ(line.r, file.r) << set;
    }
    EXPECT_EQ(trained, b.lines.size());
  }
}

std::string point(int label, int column, int row) {
  return (label < 0 ? "-1" : "+1") + std::string(" 1:") + std::to_string(column) +
         " 2:" + std::to_string(row) + "\n";
}

// Sets whose maximum-margin line is worked out by hand, near the origin and far from it: the
// trained line lies there within 0.001 px at both ends of the set. Trained on its raw
// coordinates, the first set's line stops at column 3480.444.
TEST(gridtrain, maximummargin) {
  struct row {
    const char* name;
    linefamily family;
    std::string set;
    gridline line;
    double first, last;  // the ends of the set along the line
  };
  std::string columns, slanted;
  // Midway between the columns 3476 and 3485 of the two classes.
  for (int r = 0; r < 4000; r += 10) columns += point(-1, 3476, r) + point(1, 3485, r);
  // Two parallel rows of points along (20, 10), the second 5 columns and 20 rows on: the line
  // midway is -10 column + 20 row = 175 shifted by (3000, 2000), row = column / 2 + 508.75.
  for (int k = 0; k < 20; ++k) {
    slanted += point(1, 3000 + 20 * k, 2000 + 10 * k) + point(-1, 3005 + 20 * k, 2020 + 10 * k);
  }
  const row rows[] = {
      {"columns 3476 and 3485, 400 rows",
       linefamily::vertical,
       columns,
       {linefamily::vertical, 1, 0, -3480.5, 0},
       0,
       3990},
      // The minus point faces the middle of the plus pair: the line runs parallel to the pair,
      // halfway to the point.
      {"three points",
       linefamily::vertical,
       point(1, 0, 0) + point(1, 0, 4) + point(-1, 3, 2),
       {linefamily::vertical, 1, 0, -1.5, 0},
       0,
       4},
      {"slanted, far out",
       linefamily::horizontal,
       slanted,
       {linefamily::horizontal, -0.5, 1, -508.75, 0},
       3000,
       3385},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    harness::scratch s;
    s.write("lines.txt", r.family == linefamily::vertical
                             ? "line 5.000000,0.000000 5.000000,9.000000\n"
                             : "line 0.000000,5.000000 9.000000,5.000000\n");
    s.write("image.pgm", "P2\n4096 4096\n255\n");
    ASSERT_EQ(::mkdir(s.path("sets").c_str(), 0755), 0);
    s.write("sets/list-1.svm", r.set);
    const harness::outcome o =
        harness::run("gridtrain", {"lines.txt", "sets", "image.pgm", "grid.txt"}, s.dir());
    ASSERT_EQ(o.status, 0) << o.err;
    const gridread read = readgrid(*s.read("grid.txt"), gridothers::malformed);
    ASSERT_EQ(read.problem, "");
    ASSERT_EQ(read.lines.size(), 1u);
    EXPECT_EQ(read.lines[0].family, r.family);
    for (double t : {r.first, r.last}) {
      EXPECT_NEAR(crossing(read.lines[0], t), crossing(r.line, t), 0.001) << t;
    }
  }
}

// One v line on a 10 x 10 image, and the folder of its training set, holding `set`.
void onelineset(const harness::scratch& s, const std::string& folder, const std::string& set) {
  s.write("lines.txt", "line 5.000000,0.000000 5.000000,9.000000\n");
  s.write("image.pgm", "P2\n10 10\n255\n" + std::string(100 * 2, ' '));
  ASSERT_EQ(::mkdir(s.path(folder).c_str(), 0755), 0);
  s.write(folder + "/list-1.svm", set);
}

// A set folder whose name begins with - is a folder, not an option.
TEST(gridtrain, setfolderlikeanoption) {
  harness::scratch s;
  onelineset(s, "-s", "+1 1:2 2:3\n+1 1:3 2:3\n-1 1:7 2:3\n-1 1:8 2:3\n");
  const harness::outcome o =
      harness::run("gridtrain", {"lines.txt", "-s", "image.pgm", "grid.txt"}, s.dir());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("gridtrain: 1 lines trained"), std::string::npos) << o.err;
}

TEST(gridtrain, failures) {
  harness::scratch s;
  onelineset(s, "sets", "+1 1:2 2:3\n");
  struct row {
    std::vector<std::string> args;
    int status;
    std::string errstart;
  };
  const row rows[] = {
      {{}, 1, "gridtrain: usage: gridtrain"},
      {{"-j", "0", "lines.txt", "sets", "image.pgm", "grid.txt"}, 1, "gridtrain: usage: gridtrain"},
      {{"missing.txt", "sets", "image.pgm", "grid.txt"}, 2, "gridtrain: cannot open missing.txt"},
      {{"lines.txt", "sets", "missing.pgm", "grid.txt"}, 2, "gridtrain: missing.pgm is not"},
      // one class only: nothing to train is no grid
      {{"lines.txt", "sets", "image.pgm", "grid.txt"}, 3, "gridtrain: 0 lines trained, 1 border"},
  };
  for (const row& r : rows) {
    harness::outcome o = harness::run("gridtrain", r.args, s.dir());
    SCOPED_TRACE(o.err);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.err.rfind(r.errstart, 0), 0u);
  }
}

}  // namespace
