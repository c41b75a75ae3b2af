// The trainer loop and the trimming of the training sets before it: the trimmed sets train the
// same lines as the full ones, and the loop reports what it could not train.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "gridtrain.h"
#include "run.h"
#include "settrim.h"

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
      {"+1 1:500 2:35", byrow, true},     // 14.5 rows away
      {"+1 1:500 2:36", byrow, false},    // 15.5 rows away
      {"-1 1:0 2:6", byrow, true},
      {"-1 1:0 2:5", byrow, false},
      {"-1 1:5 2:900", bycolumn, true},   // columns decide a vertical block
      {"+1 1:12 2:8", bycolumn, false},
      {"+1 1:-3 2:8", bycolumn, false},
      {"garbage", byrow, true},           // what the trainer may read is never dropped
      {"+1 1:99 2:99 3:1", byrow, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(settrim::keeps(r.text, r.w), r.kept);
  }
}

TEST(settrim, windowsfollowthefamilies) {
  sidelabel::families f;
  f.horizontal = {{5, 0, 5, 100}, {15, 0, 15, 100}, {35, 0, 35, 100}};
  f.vertical = {{0, 7, 50, 7}};
  const std::vector<settrim::window> w = settrim::windows(f);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_TRUE(w[0].byrow);
  EXPECT_EQ(w[0].reach, 15);   // the only gap
  EXPECT_EQ(w[1].reach, 15);   // the smaller of 10 and 20
  EXPECT_EQ(w[2].reach, 30);
  EXPECT_FALSE(w[3].byrow);
  EXPECT_TRUE(std::isinf(w[3].reach));  // a family of one line has no period: keep everything
}

TEST(gridtrain, bothclassesandpositions) {
  EXPECT_TRUE(gridtrain::bothclasses("+1 1:2 2:3\n-1 1:2 2:3\n"));
  EXPECT_FALSE(gridtrain::bothclasses("+1 1:2 2:3\n+1 1:4 2:3\n"));
  EXPECT_FALSE(gridtrain::bothclasses(""));
  double where = 0;
  ASSERT_TRUE(gridtrain::position(gridtrain::family::horizontal, 0, 1, -15.5, 100, 201, where));
  EXPECT_EQ(where, 15.5);
  ASSERT_TRUE(gridtrain::position(gridtrain::family::vertical, 1, 0.5, -20, 11, 50, where));
  EXPECT_EQ(where, 17.5);  // at the middle row 5
  EXPECT_FALSE(gridtrain::position(gridtrain::family::horizontal, 1, 0, -3, 10, 10, where));
}

struct line {
  char family;
  double x, y, r;
};

std::vector<line> readgrid(const std::string& text) {
  std::vector<line> lines;
  std::istringstream in(text);
  line l;
  double position;
  while (in >> l.family >> l.x >> l.y >> l.r >> position) lines.push_back(l);
  return lines;
}

// Where a line lies at coordinate t along its family: the row of an h line at column t, the
// column of a v line at row t.
double at(const line& l, double t) {
  return l.family == 'h' ? -(l.x * t + l.r) / l.y : -(l.y * t + l.r) / l.x;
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
          "--radius", std::to_string(c.period / 4), "--noise", std::to_string(c.noise),
          "--missing", std::to_string(c.missing), "scan.pgm", "truth.txt"});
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
    step(s, "gridtrain", {"-j", "2", "lines.txt", "full", "scan.pgm", "full.txt"});
    step(s, "gridtrain", {"lines.txt", "trimmed", "scan.pgm", "trimmed.txt"});
    const std::vector<line> a = readgrid(*s.read("full.txt")), b = readgrid(*s.read("trimmed.txt"));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 10u);
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].family, b[i].family);
      for (double t : {0.0, c.size - 1.0}) EXPECT_NEAR(at(a[i], t), at(b[i], t), 0.01) << i;
    }
  }
}

TEST(gridtrain, failures) {
  harness::scratch s;
  s.write("lines.txt", "line 5.000000,0.000000 5.000000,9.000000\n");
  s.write("image.pgm", "P2\n10 10\n255\n" + std::string(100 * 2, ' '));
  ASSERT_EQ(::mkdir(s.path("sets").c_str(), 0755), 0);
  s.write("sets/list-1.svm", "+1 1:2 2:3\n");
  struct row {
    std::vector<std::string> args;
    int status;
    std::string errstart;
  };
  const row rows[] = {
      {{}, 1, "usage: gridtrain"},
      {{"-j", "0", "lines.txt", "sets", "image.pgm", "grid.txt"}, 1, "usage: gridtrain"},
      {{"missing.txt", "sets", "image.pgm", "grid.txt"}, 2, "gridtrain: cannot open missing.txt"},
      {{"lines.txt", "sets", "missing.pgm", "grid.txt"}, 2, "gridtrain: missing.pgm is not"},
      // one class only: nothing to train is no grid
      {{"lines.txt", "sets", "image.pgm", "grid.txt"}, 3, "gridtrain: training 0 lines"},
  };
  for (const row& r : rows) {
    harness::outcome o = harness::run("gridtrain", r.args, s.dir());
    SCOPED_TRACE(o.err);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.err.rfind(r.errstart, 0), 0u);
  }
}

}  // namespace
