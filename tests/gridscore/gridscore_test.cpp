// The battery scorer on small truth and found grid files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

// A tool of the battery, beside the benchmarks' tools rather than among the programs.
const std::string gridscore = "../bench/gridscore/gridscore";

// A truth file of an image of 11 rows and 21 columns: two h and two v gaps.
const std::string truth =
    "rowperiod 4.000000\ncolperiod 6.000000\nrowoffset 1.000000\ncoloffset 2.000000\n"
    "rotation 0.000000\n"
    "h 0.000000 1.000000 -3.000000 3.000000\nh 0.000000 1.000000 -7.000000 7.000000\n"
    "v 1.000000 0.000000 -5.000000 5.000000\nv 1.000000 0.000000 -11.000000 11.000000\n";

golden scored(const char* name, const std::vector<std::string>& bounds, const std::string& found,
              int status, const std::string& out, const std::string& err = "") {
  std::vector<std::string> args = bounds;
  args.insert(args.end(), {"11", "21", "truth.txt", "found.txt"});
  return {name, args, {{"truth.txt", truth}, {"found.txt", found}}, "", status, out, err, {}};
}

TEST(gridscore, scores) {
  const std::string exact =
      "h 0.000000 1.000000 -3.000000 3.000000\nh 0.000000 1.000000 -7.000000 7.000000\n"
      "v 1.000000 0.000000 -5.000000 5.000000\nv 1.000000 0.000000 -11.000000 11.000000\n";
  const std::vector<std::string> tight = {"--worst", "0.15", "--mean", "0.05"};
  const golden cases[] = {
      scored(
          "the truth itself", tight, exact, 0,
          "expected 4 found 4 matched 4 missing 0 extra 0 worst 0.0000 mean 0.0000 bias 0.0000\n"),
      scored(
          "lines in another order, one shifted by 0.1 pixel", tight,
          "v 1 0 -11 11\nh 0 1 -7.1 7.1\nv 1 0 -5 5\nh 0 1 -3 3\n", 0,
          "expected 4 found 4 matched 4 missing 0 extra 0 worst 0.1000 mean 0.0250 bias 0.0500\n"),
      scored(
          "a tilted line counts its larger end: 0.2 at column 20", {"--worst", "0.15"},
          "h 0.000000 1.000000 -3.000000 3.000000\nh -0.01 1 -7 7\n"
          "v 1 0 -5 5\nv 1 0 -11 11\n",
          1,
          "expected 4 found 4 matched 4 missing 0 extra 0 worst 0.2000 mean 0.0500 bias 0.0500\n",
          "gridscore: worst error 0.2000 above 0.15\n"),
      scored(
          "the mean above its bound", tight,
          "h 0 1 -3.12 3.12\nh 0 1 -7.12 7.12\nv 1 0 -5 5\nv 1 0 -11 11\n", 1,
          "expected 4 found 4 matched 4 missing 0 extra 0 worst 0.1200 mean 0.0600 bias 0.1200\n",
          "gridscore: mean error 0.0600 above 0.05\n"),
      scored(
          "a line missing, another found twice, a v line between rows is no h line", tight,
          "h 0 1 -3 3\nh 0 1 -3.05 3.05\nv 1 0 -5 5\nv 1 0 -7 7\n", 1,
          "expected 4 found 4 matched 1 missing 2 extra 2 worst 0.0000 mean 0.0000 bias 0.0000\n",
          "gridscore: 2 missing, 2 extra\n"),
      scored(
          "without bounds only missing and extra lines fail", {}, exact + "h 0 1 -9 9\n", 1,
          "expected 4 found 5 matched 4 missing 0 extra 1 worst 0.0000 mean 0.0000 bias 0.0000\n",
          "gridscore: 0 missing, 1 extra\n"),
      scored(
          "a wider capture takes a line 2 pixels off", {"--capture", "2.5"},
          "h 0 1 -5 5\nh 0 1 -7 7\nv 1 0 -5 5\nv 1 0 -11 11\n", 0,
          "expected 4 found 4 matched 4 missing 0 extra 0 worst 2.0000 mean 0.5000 bias 1.0000\n"),
      scored(
          "nothing found", tight, "", 1,
          "expected 4 found 0 matched 0 missing 4 extra 0 worst 0.0000 mean 0.0000 bias 0.0000\n",
          "gridscore: 4 missing, 0 extra\n"),
      // A border gap that leaves the image at column 11: 0.11 px off there, where the found line
      // would be 0.2 px off at column 20, outside the image.
      {"a true line measured where it lies within the image",
       {"11", "21", "truth.txt", "found.txt"},
       {{"truth.txt", "h 0.5 1 -5.5 0.5\n"}, {"found.txt", "h 0.49 1 -5.5 0.6\n"}},
       "",
       0,
       "expected 1 found 1 matched 1 missing 0 extra 0 worst 0.1100 mean 0.1100 bias 0.1000\n",
       "",
       {}},
  };
  for (const golden& c : cases) harness::expectgolden(gridscore, c);
}

// Two blocks side by side, each with one h gap and two v gaps over its own columns.
TEST(gridscore, blocks) {
  const std::string blocks =
      "rowperiod 4.000000\nblock 0 blockrow 0 blockcolumn 0\nh 0 1 -3 3 0\nv 1 0 -2 2 0\n"
      "v 1 0 -6 6 0\nblock 1 blockrow 0 blockcolumn 1\nh 0 1 -3.5 3.5 1\nv 1 0 -12 12 1\n"
      "v 1 0 -16 16 1\n";
  auto scoredblocks = [&](const char* name, const std::string& found, const std::string& out) {
    golden c = scored(name, {"--worst", "0.15"}, found, 0, out);
    c.given["truth.txt"] = blocks;
    return c;
  };
  const golden cases[] = {
      scoredblocks("blocks numbered otherwise are the true blocks that hold their lines",
                   "h 0 1 -3 3 5\nv 1 0 -2 2 5\nv 1 0 -6 6 5\nh 0 1 -3.5 3.5 7\n"
                   "v 1 0 -12 12 7\nv 1 0 -16 16 7\n",
                   "expected 6 found 6 matched 6 missing 0 extra 0 worst 0.0000 mean 0.0000 "
                   "bias 0.0000\n"),
      scoredblocks("a tilted line of a block counts at the ends of its block, columns 0 and 8",
                   "h -0.01 1 -3 3 0\nv 1 0 -2 2 0\nv 1 0 -6 6 0\nh 0 1 -3.5 3.5 1\n"
                   "v 1 0 -12 12 1\nv 1 0 -16 16 1\n",
                   "expected 6 found 6 matched 6 missing 0 extra 0 worst 0.0800 mean 0.0133 "
                   "bias 0.0500\n"),
  };
  for (const golden& c : cases) harness::expectgolden(gridscore, c);
}

// Blocks the lines alone cannot tell apart, and a turned block far from the image's middle.
TEST(gridscore, blocksbytheirplace) {
  // Two blocks side by side whose rows lie a tenth of a pixel apart: a found block's h lines lie
  // nearer the other block's, and only its place says which block it is.
  const std::string alike =
      "rowperiod 4.000000\nblock 0 blockrow 0 blockcolumn 0\nh 0 1 -3 3 0\nh 0 1 -7 7 0\n"
      "v 1 0 -4 4 0\nblock 1 blockrow 0 blockcolumn 1\nh 0 1 -3.1 3.1 1\nh 0 1 -7.1 7.1 1\n"
      "v 1 0 -14 14 1\n";
  golden sidebyside = scored("blocks side by side are told apart by their place", {},
                             "h 0 1 -3 3 7\nh 0 1 -7 7 7\nv 1 0 -4 4 7\n"
                             "h 0 1 -3.02 3.02 5\nh 0 1 -7.02 7.02 5\nv 1 0 -14 14 5\n",
                             0,
                             "expected 6 found 6 matched 6 missing 0 extra 0 worst 0.0800 mean "
                             "0.0267 bias -0.0400\n");
  sidebyside.given["truth.txt"] = alike;
  // One block turned by a slope of 0.5, at rows 90 to 94 of 101: its v lines meet its first h line
  // at columns 19.2 and 22.4, far from where they cross the middle row (39 and 43). A found h line
  // off in slope by 0.01 is 0.04 px off at the block's ends, 17.6 and 24.
  golden turned = scored("a turned block far from the middle counts over its own spots", {},
                         "h -0.51 1 -79.8 90 0\nh -0.5 1 -84 94 0\n"
                         "v 1 0.5 -64 39 0\nv 1 0.5 -68 43 0\n",
                         0,
                         "expected 4 found 4 matched 4 missing 0 extra 0 worst 0.0400 mean "
                         "0.0100 bias 0.0000\n");
  turned.given["truth.txt"] =
      "rowperiod 4.000000\nblock 0 blockrow 0 blockcolumn 0\nh -0.5 1 -80 90 0\n"
      "h -0.5 1 -84 94 0\nv 1 0.5 -64 39 0\nv 1 0.5 -68 43 0\n";
  turned.args = {"101", "41", "truth.txt", "found.txt"};
  for (const golden& c : {sidebyside, turned}) harness::expectgolden(gridscore, c);
}

TEST(gridscore, refused) {
  harness::scratch s;
  s.write("truth.txt", truth);
  s.write("bad.txt", "h 0 1 -3\n");
  const std::string usage =
      "gridscore: usage: gridscore [--worst PX] [--mean PX] [--capture PX] ROWS COLUMNS TRUTH "
      "FOUND\n";
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string errstart;  // the message up to any reason of the system
  };
  const refusal cases[] = {
      {{"11", "21", "truth.txt"}, 2, usage},
      {{"0", "21", "truth.txt", "truth.txt"}, 2, usage},
      {{"11", "wide", "truth.txt", "truth.txt"}, 2, usage},
      {{"--worst", "-1", "11", "21", "truth.txt", "truth.txt"},
       2,
       "gridscore: --worst needs a number of at least 0\n"},
      {{"11", "21", "truth.txt", "--mean"}, 2, "gridscore: --mean needs a number of at least 0\n"},
      {{"11", "21", "none.txt", "truth.txt"},
       3,
       "gridscore: cannot read none.txt: No such file or directory\n"},
      {{"11", "21", "truth.txt", "bad.txt"}, 3, "gridscore: bad.txt: line 1: "},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.args.back());
    const harness::outcome o = harness::run(gridscore, c.args, s.dir());
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.substr(0, c.errstart.size()), c.errstart);
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  }
}

}  // namespace
