// The road from a training-set stream to a line equation, with a real trainer in the middle:
// setcut writes the training files, LIBSVM's svm-train fits a linear model to each, and the
// line that boundeq prints must separate the two classes of that file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "run.h"

namespace {

// The full path of `name` on the search path, or nothing.
std::string onpath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string point(int label, int column, int row) {
  return (label < 0 ? "-1" : "+1") + std::string(" 1:") + std::to_string(column) +
         " 2:" + std::to_string(row) + "\n";
}

// Three blocks: columns left and right of a vertical gap, rows above and below a horizontal
// gap, and points on both sides of the slanted gap around column + 2 * row = 41.
std::string stream() {
  std::string s;
  for (int row = 4; row <= 24; row += 5) {
    for (int column : {3, 6, 9}) s += point(-1, column, row);
    for (int column : {21, 24, 27}) s += point(+1, column, row);
  }
  s += "----\n";
  for (int column = 2; column <= 30; column += 7) {
    for (int row : {2, 5, 8}) s += point(-1, column, row);
    for (int row : {20, 23, 26}) s += point(+1, column, row);
  }
  s += "----\n";
  for (int row = 1; row <= 30; row += 3) {
    for (int column = 1; column <= 30; column += 3) {
      int side = column + 2 * row - 41;
      if (side <= -6) s += point(-1, column, row);
      if (side >= 6) s += point(+1, column, row);
    }
  }
  s += "----\n";
  return s;
}

TEST(trained, lineseparatesthetrainingfile) {
  const std::string trainer = onpath("svm-train");
  if (trainer.empty()) GTEST_SKIP() << "svm-train (Debian package libsvm-tools) is not installed";

  harness::scratch s;
  harness::outcome cut = harness::run("setcut", {"."}, s.dir(), stream());
  ASSERT_EQ(cut.status, 0);

  for (int block = 1; block <= 3; ++block) {
    SCOPED_TRACE(block);
    const std::string data = "list-" + std::to_string(block) + ".svm";
    const std::string model = "model-" + std::to_string(block);
    std::string command = "cd '" + s.dir() + "' && '" + trainer + "' -t 0 -q " + data + " " +
                          model + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    harness::outcome o = harness::run("boundeq", {}, s.dir(), s.read(model).value_or(""));
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    double x = 0, y = 0, r = 0;
    int used = 0;
    ASSERT_EQ(std::sscanf(o.out.c_str(), "x=%lf\ny=%lf\nr=%lf\n%n", &x, &y, &r, &used), 3);
    EXPECT_EQ(static_cast<std::size_t>(used), o.out.size());
    // The larger coefficient is scaled to 1: x for the vertical gap, y for the others.
    const std::string one = block == 1 ? "x=1.000000\n" : "y=1.000000\n";
    EXPECT_NE(o.out.find(one), std::string::npos) << o.out;

    // Every point of one class must lie strictly on one side, every point of the other class
    // strictly on the other.
    std::istringstream lines(s.read(data).value_or(""));
    std::string line;
    int negatives = 0, positives = 0, side[2] = {0, 0};
    while (std::getline(lines, line)) {
      int label = 0, column = 0, row = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%d 1:%d 2:%d", &label, &column, &row), 3);
      double value = x * column + y * row + r;
      ASSERT_NE(value, 0.0) << line;
      int& count = label < 0 ? negatives : positives;
      ++count;
      side[label < 0 ? 0 : 1] += value < 0 ? -1 : 1;
    }
    EXPECT_GT(negatives, 0);
    EXPECT_GT(positives, 0);
    EXPECT_EQ(std::abs(side[0]), negatives) << o.out;
    EXPECT_EQ(std::abs(side[1]), positives) << o.out;
    EXPECT_NE(side[0] < 0, side[1] < 0) << o.out;
  }
}

}  // namespace
