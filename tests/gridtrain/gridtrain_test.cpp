// The trainer loop and the trimming of the training sets before it: the trimmed sets train the
// same lines as the full ones, and the loop reports what it could not train.

#include "gridtrain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "run.h"
#include "settrim.h"

namespace {

TEST(gridtrain, bothclassesandpositions) {
  EXPECT_TRUE(gridtrain::bothclasses("+1 1:2 2:3\n-1 1:2 2:3\n"));
  EXPECT_FALSE(gridtrain::bothclasses("+1 1:2 2:3\n+1 1:4 2:3\n"));
  EXPECT_FALSE(gridtrain::bothclasses(""));
  // A last line without its newline counts; a line that is no data line does not.
  EXPECT_TRUE(gridtrain::bothclasses("+1 1:2 2:3\n-1 1:4 2:5"));
  EXPECT_FALSE(gridtrain::bothclasses("+1 1:2 2:3\n-1 is no data line\n"));
  double where = 0;
  ASSERT_TRUE(gridtrain::position(linefamily::horizontal, 0, 1, -15.5, 100, 201, where));
  EXPECT_EQ(where, 15.5);
  ASSERT_TRUE(gridtrain::position(linefamily::vertical, 1, 0.5, -20, 11, 50, where));
  EXPECT_EQ(where, 17.5);  // at the middle row 5
  EXPECT_FALSE(gridtrain::position(linefamily::horizontal, 1, 0, -3, 10, 10, where));
}

// Where a line lies at coordinate t along its family: the row of an h line at column t, the
// column of a v line at row t.
double at(const gridline& l, double t) {
  return l.family == linefamily::horizontal ? -(l.x * t + l.r) / l.y : -(l.y * t + l.r) / l.x;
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
    step(s, "gridtrain", {"-j", "2", "lines.txt", "full", "scan.pgm", "full.txt"});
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
        EXPECT_NEAR(at(a.lines[i], t), at(b.lines[i], t), 0.01) << i;
      }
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

// A set folder whose name begins with - reaches svm-train as a path, not as an option.
TEST(gridtrain, setfolderlikeanoption) {
  harness::scratch s;
  onelineset(s, "-s", "+1 1:2 2:3\n+1 1:3 2:3\n-1 1:7 2:3\n-1 1:8 2:3\n");
  const harness::outcome o = harness::run("gridtrain", {"lines.txt", "-s", "image.pgm", "grid.txt"},
                                          s.dir());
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
