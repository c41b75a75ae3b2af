// Runs of the real program on small group lists and line lists.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "run.h"

namespace {

// A run of sidelabel on a group list "g" and a line list "l".
harness::row lists(const std::string& name, const std::string& groups, const std::string& lines) {
  return harness::row(name).args({"g", "l"}).given("g", groups).given("l", lines);
}

void expectruns(const std::vector<harness::golden>& cases) {
  for (const harness::golden& c : cases) harness::expectgolden("sidelabel", c);
}

// The line list of latticeplot 10 3 10 3 30 30: segments at 8, 18 and 28 each way.
const std::string grid30 =
    "line 8.000000,8.000000 8.000000,28.000000\n"
    "line 18.000000,8.000000 18.000000,28.000000\n"
    "line 28.000000,8.000000 28.000000,28.000000\n"
    "line 8.000000,8.000000 28.000000,8.000000\n"
    "line 8.000000,18.000000 28.000000,18.000000\n"
    "line 8.000000,28.000000 28.000000,28.000000\n";
const std::string listing30 =
    "H - 8.000000 8.000000 - 8.000000 28.000000\n"
    "H - 18.000000 8.000000 - 18.000000 28.000000\n"
    "H - 28.000000 8.000000 - 28.000000 28.000000\n"
    "V - 8.000000 8.000000 - 28.000000 8.000000\n"
    "V - 8.000000 18.000000 - 28.000000 18.000000\n"
    "V - 8.000000 28.000000 - 28.000000 28.000000\n";
// One group of a group list with centre row 13 and centre column 23.
const std::string group1323 = "1 10 20 16 26 13 23 8.48528 1 \n";
// Each segment has a block closed by ----, in the order of the listing. A point is written column
// first and labelled +1 beyond the segment's position, -1 short of it. In the second block, for
// the horizontal segment at 18, the group's row 13 gives -1, the midline towards 8 lies at (8 +
// 18) / 2 = 13 and gives -1, and the one towards 28 lies at 23 and gives +1.
const std::string stream1323 =
    "+1 1:23 2:13\n+1 1:8 2:13\n+1 1:28 2:13\n----\n"
    "-1 1:23 2:13\n-1 1:8 2:13\n-1 1:28 2:13\n+1 1:8 2:23\n+1 1:28 2:23\n----\n"
    "-1 1:23 2:13\n-1 1:8 2:23\n-1 1:28 2:23\n----\n"
    "+1 1:23 2:13\n+1 1:13 2:8\n+1 1:13 2:28\n----\n"
    "+1 1:23 2:13\n-1 1:13 2:8\n-1 1:13 2:28\n+1 1:23 2:8\n+1 1:23 2:28\n----\n"
    "-1 1:23 2:13\n-1 1:23 2:8\n-1 1:23 2:28\n----\n";

// A midline adds two points, placed at the first and last segment of the other family, so here
// they lie at 8 and 28 and the segment at 18 plays no part. A block holds just the midlines to its
// direct neighbours: one for an outer segment, two for the middle one.
TEST(sidelabel, workedexample) {
  expectruns({lists("six blocks, the horizontal ones first", group1323, grid30)
                  .out(stream1323)
                  .err(listing30)});
}

// The worked example with its line list straight from latticeplot.
TEST(sidelabel, fromlatticeplot) {
  harness::scratch s;
  const harness::outcome grid =
      harness::run("latticeplot", {"10", "3", "10", "3", "30", "30"}, s.dir());
  // Stops here on failure, since the second run needs this output. The text check below only
  // records a difference, and the run goes on with what latticeplot really wrote, not with grid30.
  ASSERT_EQ(grid.status, 0);
  EXPECT_EQ(grid.out, grid30);
  s.write("g", group1323);
  s.write("l", grid.out);
  const harness::outcome o = harness::run("sidelabel", {"g", "l"}, s.dir());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, stream1323);
  EXPECT_EQ(o.err, listing30);
}

// Status 1 stands for a wrong number of arguments and 2 for a list that cannot be opened or read.
// The rows still supply the good files they name, so that the status has one cause: with one
// argument, "g" exists and only the count is wrong.
TEST(sidelabel, failures) {
  const std::vector<harness::golden> cases = {
      harness::row("no arguments").status(1),
      harness::row("one argument").args({"g"}).given("g", group1323).status(1),
      harness::row("three arguments")
          .args({"g", "l", "l"})
          .given("g", group1323)
          .given("l", grid30)
          .status(1),
      harness::row("no group list").args({"missing", "l"}).given("l", grid30).status(2),
      harness::row("no line list").args({"g", "missing"}).given("g", group1323).status(2),
      // A directory opens but cannot be read: not the same as an empty list.
      harness::row("a directory as the group list").args({".", "l"}).given("l", grid30).status(2),
      harness::row("a directory as the line list").args({"g", "."}).given("g", group1323).status(2),
  };
  for (const harness::golden& c : cases) harness::expectgolden("sidelabel", c);
}

// Positions within a family must strictly increase. The first row also lacks a vertical segment,
// which by itself gives status 4 in familysizes, so its status 3 shows that the order is tested
// first.
TEST(sidelabel, sorttest) {
  const std::string unsorted = "sidelabel: input not sorted\n";
  // In the last row the horizontal segments at 8 and 9 have their midline at 8.5, printed as 9.
  // The block of the segment at 9 still labels it -1, so the label does not come from the rounded
  // number.
  expectruns({
      lists("two horizontal segments at one position", group1323,
            "line 8,8 28,8\nline 8,18 28,18\nline 8,18 28,18\n")
          .status(3)
          .err(unsorted),
      lists("horizontal segments in decreasing order", group1323,
            "line 8,28 28,28\nline 8,18 28,18\nline 8,8 8,28\n")
          .status(3)
          .err(unsorted),
      lists("vertical segments in decreasing order", group1323,
            "line 8,8 28,8\nline 28,8 28,28\nline 18,8 18,28\n")
          .status(3)
          .err(unsorted),
      // Only the position counts: the other ends may come in any order.
      lists("sorted by position alone", "",
            "line 18,8 18,28\nline 28,0 28,50\nline 99,8 0,8\nline 5,9 6,9\n")
          .out("+1 1:18 2:9\n+1 1:28 2:9\n----\n"
               "-1 1:18 2:9\n-1 1:28 2:9\n----\n"
               "+1 1:23 2:8\n+1 1:23 2:9\n----\n"
               "-1 1:23 2:8\n-1 1:23 2:9\n----\n")
          .err("H - 8.000000 99.000000 - 8.000000 0.000000\n"
               "H - 9.000000 5.000000 - 9.000000 6.000000\n"
               "V - 8.000000 18.000000 - 28.000000 18.000000\n"
               "V - 0.000000 28.000000 - 50.000000 28.000000\n"),
  });
}

// Two or more segments of a family have midlines, which need the other family for their ends;
// without it the status is 4. A lone segment has none and passes. A single segment in the other
// family serves as both ends, so each midline point appears twice.
TEST(sidelabel, familysizes) {
  expectruns({
      lists("horizontal segments without a vertical one", group1323,
            "line 8,8 28,8\nline 8,18 28,18\n")
          .status(4)
          .err("sidelabel: no vertical segment to end the midlines of the horizontal segments\n"),
      lists("vertical segments without a horizontal one", group1323,
            "line 8,8 8,28\nline 18,8 18,28\n")
          .status(4)
          .err("sidelabel: no horizontal segment to end the midlines of the vertical segments\n"),
      lists("one horizontal segment alone has no midlines", group1323, "line 8,18 28,18\n")
          .out("-1 1:23 2:13\n----\n")
          .err("H - 18.000000 8.000000 - 18.000000 28.000000\n"),
      lists("no segments at all", group1323, ""),
      lists("empty group list: midline points only, a lone segment gives a bare separator", "",
            "line 8,8 8,28\nline 8,8 28,8\nline 8,18 28,18\n")
          .out("+1 1:8 2:13\n+1 1:8 2:13\n----\n-1 1:8 2:13\n-1 1:8 2:13\n----\n----\n")
          .err("H - 8.000000 8.000000 - 8.000000 28.000000\n"
               "H - 18.000000 8.000000 - 18.000000 28.000000\n"
               "V - 8.000000 8.000000 - 28.000000 8.000000\n"),
  });
}

// A group is compared by row with horizontal segments and by column with vertical ones. In the
// first run the group at row 8 and column 23 is left out of the block at 8, but is -1 at 17 and +1
// at the vertical segment at 4.
TEST(sidelabel, labelling) {
  // In the single precision run the midline falls on the lower segment itself and is still +1
  // there: midlines are labelled by the order of the segments, not by a comparison, which would
  // find them level. Group rows are rounded for comparing only: 16777217 is missing from the first
  // block but printed as read in the second.
  expectruns({
      // Rows 12 and 8 and columns 4 and 23 against segments at y 8 and 17 and x 4.
      lists("a group level with a segment gets no line in that block only",
            "1 0 0 0 0 12 4 1 1 \n2 0 0 0 0 8 23 1 1 \n",
            "line 4,0 4,30\nline 0,8 30,8\nline 0,17 30,17\n")
          .out("+1 1:4 2:12\n+1 1:4 2:13\n+1 1:4 2:13\n----\n"
               "-1 1:4 2:12\n-1 1:23 2:8\n-1 1:4 2:13\n-1 1:4 2:13\n----\n"
               "+1 1:23 2:8\n----\n")
          .err("H - 8.000000 0.000000 - 8.000000 30.000000\n"
               "H - 17.000000 0.000000 - 17.000000 30.000000\n"
               "V - 0.000000 4.000000 - 30.000000 4.000000\n"),
      lists("midlines round halves upwards, -0.5 to 0", "",
            "line -1,0 -1,9\nline 0,-1 9,-1\nline 0,0 9,0\n")
          .out("+1 1:-1 2:0\n+1 1:-1 2:0\n----\n-1 1:-1 2:0\n-1 1:-1 2:0\n----\n----\n")
          .err("H - -1.000000 0.000000 - -1.000000 9.000000\n"
               "H - 0.000000 0.000000 - 0.000000 9.000000\n"
               "V - 0.000000 -1.000000 - 9.000000 -1.000000\n"),
      // 16777217 is 16777216 in single precision, level with the segment; 16777216 + 16777218 is
      // 33554432 in single precision, so the midline is 16777216 where double would give 16777217.
      lists("comparisons and midlines in single precision",
            "1 0 0 0 0 16777217 5 1 1 \n2 0 0 0 0 16777219 5 1 1 \n",
            "line 0,16777216 9,16777216\nline 0,16777218 9,16777218\nline 5,0 5,9\n")
          .out("+1 1:5 2:16777219\n+1 1:5 2:16777216\n+1 1:5 2:16777216\n----\n"
               "-1 1:5 2:16777217\n+1 1:5 2:16777219\n-1 1:5 2:16777216\n-1 1:5 2:16777216\n----\n"
               "----\n")
          .err("H - 16777216.000000 0.000000 - 16777216.000000 9.000000\n"
               "H - 16777218.000000 0.000000 - 16777218.000000 9.000000\n"
               "V - 0.000000 5.000000 - 9.000000 5.000000\n"),
      lists("segments in neither family are left out", group1323,
            "line 0,0 5,5\nline 8,18 28,18\nline 1,2 3,4\n")
          .out("-1 1:23 2:13\n----\n")
          .err("H - 18.000000 8.000000 - 18.000000 28.000000\n"),
      lists("a segment with both ends equal is horizontal", group1323, "line 23,13 23,13\n")
          .out("----\n")
          .err("H - 13.000000 23.000000 - 13.000000 23.000000\n"),
  });
}

// A group record is nine numbers, whatever the line breaks; the sixth is the row and the seventh
// the column. The first run's second record is 2 3 4 5 6 7 and three zeros, so that group has row
// 7 and column 0.
TEST(sidelabel, reading) {
  // Records complete before the stop still count: in the second run the group with row 40 gets its
  // line, while the one with row 50, after the x, is not read. In the partial segment run the
  // midline of -5 and 0 is -2.5 and rounds up to -2.
  expectruns({
      lists("records are counted in numbers, a last partial record fills with 0",
            "1 10 20\n16 26 13 23 8.5 1 2\n\n3 4 5 6 7", "line 0,18 30,18\n")
          .out("-1 1:23 2:13\n-1 1:0 2:7\n----\n")
          .err("H - 18.000000 0.000000 - 18.000000 30.000000\n"),
      lists("the group list ends at a token that is not a number",
            group1323 + "2 0 0 0 0 40 40 1 1 x 3 0 0 0 0 50 50 1 1\n", "line 0,18 30,18\n")
          .out("-1 1:23 2:13\n+1 1:40 2:40\n----\n")
          .err("H - 18.000000 0.000000 - 18.000000 30.000000\n"),
      lists("the line list ends at a line that does not begin with line", group1323,
            "line 8,18 28,18\n# comment\nline 8,28 28,28\n")
          .out("-1 1:23 2:13\n----\n")
          .err("H - 18.000000 8.000000 - 18.000000 28.000000\n"),
      // "line 5,0" reads two numbers: the segment (5, 0) to (0, 0) is horizontal at 0.
      lists("a last partial segment fills with 0", group1323,
            "line 30,-5 30,9\nline 8,-5 28,-5\nline 5,0")
          .out("+1 1:23 2:13\n+1 1:30 2:-2\n+1 1:30 2:-2\n----\n"
               "+1 1:23 2:13\n-1 1:30 2:-2\n-1 1:30 2:-2\n----\n"
               "-1 1:23 2:13\n----\n")
          .err("H - -5.000000 8.000000 - -5.000000 28.000000\n"
               "H - 0.000000 5.000000 - 0.000000 0.000000\n"
               "V - -5.000000 30.000000 - 9.000000 30.000000\n"),
      // The blank before the comma stops the third scan after one number; the segment it still
      // adds, horizontal at 0, comes after the one at 18.
      lists("a scan that stops inside a line still adds a segment", group1323,
            "line 5,0 5,30\nline 8,18 28,18\nline 8 ,28 28,28\n")
          .status(3)
          .err("sidelabel: input not sorted\n"),
      // 18 + 1e9 is 1e9 in single precision: the midline is at 5e8.
      lists("numbers the scan reads: exponents, signs, blanks", "1 0 0 0 0 +13 -7 1e1 0x1p0\n",
            "line 5,0 5,30\nline 0.8e1,18 28,18\n\n\tline 1,1e9 2,1e9")
          .out("-1 1:-7 2:13\n+1 1:5 2:500000000\n+1 1:5 2:500000000\n----\n"
               "-1 1:-7 2:13\n-1 1:5 2:500000000\n-1 1:5 2:500000000\n----\n"
               "-1 1:-7 2:13\n----\n")
          .err("H - 18.000000 8.000000 - 18.000000 28.000000\n"
               "H - 1000000000.000000 1.000000 - 1000000000.000000 2.000000\n"
               "V - 0.000000 5.000000 - 30.000000 5.000000\n"),
  });
}

TEST(sidelabel, fulloutput) {
  harness::scratch s;
  s.write("g", group1323);
  s.write("l", grid30);
  // The cd happens in the shell, so the test's own working directory stays as it is and g, l and
  // err are plain names in the scratch directory. /dev/full can be opened but fails writes with
  // ENOSPC. exec puts the program in place of the shell, so the status below is its own.
  const std::string command =
      "cd " + s.dir() + " && exec " + harness::program("sidelabel") + " g l >/dev/full 2>err";
  const int w = std::system(command.c_str());
  // WEXITSTATUS has a meaning only after a normal exit, so a run ended by a signal must stop here.
  ASSERT_TRUE(WIFEXITED(w));
  EXPECT_EQ(WEXITSTATUS(w), 5);
  EXPECT_EQ(s.read("err"),
            listing30 + "sidelabel: cannot write standard output: No space left on device\n");
}

}  // namespace
