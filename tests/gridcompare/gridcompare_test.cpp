// The real gridcompare on small grid files: the warnings name the side that has a line and the
// side that lacks it, go to the error stream and the warnings file, and are no failure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

// Runs gridcompare on small text files built from the strings below and checks its exit status,
// its error stream to the byte and the files it leaves. The first test covers the comparison of
// lines, the naming of the sides, the curves and the writing into report and summary row; the
// second covers the period files. Both fill a table of golden cases and hand each to expectgolden.
// The strings are shared, so a changed number in a grid, the lattice or the summary row also
// changes the distances, positions or counts written out in the expected messages.
const std::string usage =
    "gridcompare: usage: gridcompare [--grid-name NAME] [--reference-name NAME] [--report REPORT] "
    "[--summary ROW] [--row-periods PERIODS] [--column-periods PERIODS] [--curves CURVES] LATTICE "
    "GRID REFERENCE [WARNINGS]\n";

// A scan of 100 rows and 200 columns.
const std::string lattice =
    "rows 100\ncolumns 200\noriginrow 8\norigincolumn 9\nrowsteprow 16\nrowstepcolumn 0\n"
    "columnsteprow 0\ncolumnstepcolumn 18\nspotheight 8\nspotwidth 8\n";
const std::string twolines =
    "h 0.000000 1.000000 -15.500000 15.500000\nh 0.000000 1.000000 -31.500000 31.500000\n";
// Its first line agrees with the first of twolines; the slanted second is 1.49 px from the
// second of twolines at the last column.
const std::string truth =
    "h 0.000000 1.000000 -16.000000 16.000000\nh 0.010000 1.000000 -32.000000 30.010000\n";
// The reference's report and summary row, as gridfit writes them; one warning of its own.
const std::string report = "{\n  \"residual\": 0.010000,\n  \"lines\": [\n  ]\n}\n";
// The sixth field is the count of warnings, and gridcompare adds its own to it. It starts at 1,
// not 0, which tells adding from overwriting: two new warnings must give 3, where a replaced count
// would read 2. The other five fields have to come back byte for byte, trailing zeros included.
const std::string summaryrow = "16.000000\t18.000000\t0.000000\t2\t0.010000\t1\n";
// What twolines against truth prints. The one bad pair gives two warnings, since the comparison
// goes both ways: the line at 31.5 has no partner in truth.txt, and the line at 30.01 has none in
// grid.txt. The closing count is of grid.txt's lines alone, hence 1 of 2. The cases that then fail
// on the report or the row still expect this whole text first, with the error after it.
const std::string twowarnings =
    "gridcompare: warning: grid.txt's h line at row 31.500000: 1.490000 px from truth.txt's "
    "nearest line, the h line at row 30.010000\n"
    "gridcompare: warning: truth.txt's h line at row 30.010000: grid.txt has no line within 1 "
    "px\n"
    "gridcompare: 1 of 2 lines of grid.txt within 1 px of a line of truth.txt, 2 warnings\n";
// Both grid.json and row.tsv must exist beforehand, as gridcompare extends them in place and does
// not create them. No WARNINGS file is named, so the warnings go to the error stream and into the
// report. The cases that use these arguments differ in the state of those two files.
const std::vector<std::string> intoreport = {"--report",    "grid.json", "--summary", "row.tsv",
                                             "lattice.txt", "grid.txt",  "truth.txt"};

// The exit status tells how far a run came. A bad command line gives 1 with the usage text, before
// any file is needed; an input that is missing or malformed gives 2; an output that cannot be
// written gives 4, after the comparison has been printed. Disagreeing lines leave it at 0. If
// either the report or the summary row is unfit, both must stay as they were, so the two have to
// be checked before the first is written.
TEST(gridcompare, runs) {
  // A row holds its name, the arguments, the files put in place, a string left empty here, the
  // exit status, another empty string, the exact error stream and the files expected afterwards,
  // where nullopt means that the file must be absent. A warnings file that starts as "stale" shows
  // that old text is replaced, even by nothing. In a curves file the position 30.01 picks the
  // reference line, then come the number of points and a row and column for each; row 31.5 is 1 px
  // from 30.5 and from 32.5, which still counts as within 1 px.
  const std::vector<golden> cases = {
      {"no files",
       {},
       {},
       "",
       1,
       "",
       "gridcompare: three or four files: LATTICE GRID REFERENCE [WARNINGS]\n" + usage,
       {}},
      {"five files",
       {"a", "b", "c", "d", "e"},
       {},
       "",
       1,
       "",
       "gridcompare: three or four files: LATTICE GRID REFERENCE [WARNINGS]\n" + usage,
       {}},
      {"an unknown option",
       {"--name", "a", "b", "c"},
       {},
       "",
       1,
       "",
       "gridcompare: unknown option '--name'\n" + usage,
       {}},
      {"a name missing",
       {"a", "b", "c", "--reference-name"},
       {},
       "",
       1,
       "",
       "gridcompare: --reference-name needs a NAME\n" + usage,
       {}},

      {"a warning is no failure",
       {"lattice.txt", "grid.txt", "truth.txt"},
       {{"lattice.txt", lattice},
        {"grid.txt", twolines + "v 1.000000 0.000000 -18.000000 18.000000\n"},
        {"truth.txt",
         "rowperiod 16.000000\n" + truth + "v 1.000000 0.000000 -18.000000 18.000000\n"}},
       "",
       0,
       "",
       "gridcompare: warning: grid.txt's h line at row 31.500000: 1.490000 px from truth.txt's "
       "nearest line, the h line at row 30.010000\n"
       "gridcompare: warning: truth.txt's h line at row 30.010000: grid.txt has no line within 1 "
       "px\n"
       "gridcompare: 2 of 3 lines of grid.txt within 1 px of a line of truth.txt, 2 warnings\n",
       {}},
      {"the sides named, the warnings into a file",
       {"--grid-name", "the chain", "lattice.txt", "grid.txt", "truth.txt", "--reference-name",
        "gridfit", "warnings.txt"},
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"truth.txt", truth},
        {"warnings.txt", "stale\n"}},
       "",
       0,
       "",
       "gridcompare: warning: the chain's h line at row 31.500000: 1.490000 px from gridfit's "
       "nearest line, the h line at row 30.010000\n"
       "gridcompare: warning: gridfit's h line at row 30.010000: the chain has no line within 1 "
       "px\n"
       "gridcompare: 1 of 2 lines of the chain within 1 px of a line of gridfit, 2 warnings\n",
       {{"warnings.txt",
         "the chain's h line at row 31.500000: 1.490000 px from gridfit's nearest line, the h "
         "line at row 30.010000\n"
         "gridfit's h line at row 30.010000: the chain has no line within 1 px\n"}}},
      {"a line of a family the reference lacks",
       {"--reference-name=gridfit", "lattice.txt", "grid.txt", "truth.txt"},
       {{"lattice.txt", lattice},
        {"grid.txt", "v 1.000000 0.000000 -18.000000 18.000000\n"},
        {"truth.txt", truth}},
       "",
       0,
       "",
       "gridcompare: warning: grid.txt's v line at column 18.000000: gridfit has no line of its "
       "family\n"
       "gridcompare: warning: gridfit's h line at row 16.000000: grid.txt has no line within 1 "
       "px\n"
       "gridcompare: warning: gridfit's h line at row 30.010000: grid.txt has no line within 1 "
       "px\n"
       "gridcompare: 0 of 1 lines of grid.txt within 1 px of a line of gridfit, 3 warnings\n",
       {}},
      {"a reference of blocks is one warning, the lines of the whole scan not compared",
       {"--reference-name", "gridfit", "lattice.txt", "grid.txt", "blocks.txt", "warnings.txt"},
       {{"lattice.txt", lattice},
        {"grid.txt", "h 0.000000 1.000000 -15.500000 15.500000\n"},
        {"blocks.txt",
         "h 0.000000 1.000000 -15.500000 15.500000 0\n"
         "h 0.000000 1.000000 -15.700000 15.700000 1\n"
         "v 1.000000 0.000000 -8.000000 8.000000 1\n"}},
       "",
       0,
       "",
       "gridcompare: warning: gridfit's grid is in 2 blocks, grid.txt's lines are of the whole "
       "scan: not compared line by line\n"
       "gridcompare: 0 of 1 lines of grid.txt within 1 px of a line of gridfit, 1 warnings\n",
       {{"warnings.txt",
         "gridfit's grid is in 2 blocks, grid.txt's lines are of the whole scan: "
         "not compared line by line\n"}}},
      {"lines that agree leave the warnings file empty",
       {"lattice.txt", "grid.txt", "grid.txt", "warnings.txt"},
       {{"lattice.txt", lattice},
        {"grid.txt", "h 0.000000 1.000000 -15.500000 15.500000\n"},
        {"warnings.txt", "stale\n"}},
       "",
       0,
       "",
       "gridcompare: 1 of 1 lines of grid.txt within 1 px of a line of grid.txt, 0 warnings\n",
       {{"warnings.txt", ""}}},
      {"warnings into a missing folder",
       {"lattice.txt", "grid.txt", "grid.txt", "no/warnings.txt"},
       {{"lattice.txt", lattice}, {"grid.txt", ""}},
       "",
       4,
       "",
       "gridcompare: 0 of 0 lines of grid.txt within 1 px of a line of grid.txt, 0 warnings\n"
       "gridcompare: cannot write no/warnings.txt: No such file or directory\n",
       {}},
      {"the comparison into the report and the summary row, the chain's quote escaped",
       {"--grid-name", "the \"chain\"", "--report", "grid.json", "--summary", "row.tsv",
        "lattice.txt", "grid.txt", "grid.txt"},
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"grid.json", report},
        {"row.tsv", summaryrow}},
       "",
       0,
       "",
       "gridcompare: 2 of 2 lines of the \"chain\" within 1 px of a line of grid.txt, 0 "
       "warnings\n",
       {{"grid.json",
         "{\n  \"residual\": 0.010000,\n  \"lines\": [\n  ],\n  \"comparison\": {\"with\": "
         "\"the \\\"chain\\\"\", \"lines\": 2, \"agreeing\": 2, \"warnings\": []}\n}\n"},
        {"row.tsv", summaryrow}}},
      {"the warnings into the report, their count added to the row's",
       intoreport,
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"truth.txt", truth},
        {"grid.json", report},
        {"row.tsv", summaryrow}},
       "",
       0,
       "",
       twowarnings,
       {{"grid.json",
         "{\n  \"residual\": 0.010000,\n  \"lines\": [\n  ],\n  \"comparison\": {\"with\": "
         "\"grid.txt\", \"lines\": 2, \"agreeing\": 1, \"warnings\": [\"grid.txt's h line at "
         "row 31.500000: 1.490000 px from truth.txt's nearest line, the h line at row "
         "30.010000\", \"truth.txt's h line at row 30.010000: grid.txt has no line within 1 "
         "px\"]}\n}\n"},
        {"row.tsv", "16.000000\t18.000000\t0.000000\t2\t0.010000\t3\n"}}},
      // Compared twice, a report would count the warnings twice: neither file changes.
      {"a report compared already",
       intoreport,
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"truth.txt", truth},
        {"grid.json", "{\n  \"lines\": [],\n  \"comparison\": {}\n}\n"},
        {"row.tsv", summaryrow}},
       "",
       2,
       "",
       twowarnings + "gridcompare: grid.json: already holds \"comparison\"\n",
       {{"grid.json", "{\n  \"lines\": [],\n  \"comparison\": {}\n}\n"}, {"row.tsv", summaryrow}}},
      {"a report that is no object",
       intoreport,
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"truth.txt", truth},
        {"grid.json", "[]\n"},
        {"row.tsv", summaryrow}},
       "",
       2,
       "",
       twowarnings + "gridcompare: grid.json: not a report: no object ending in }\n",
       {{"grid.json", "[]\n"}, {"row.tsv", summaryrow}}},
      {"a malformed summary row changes the report neither",
       intoreport,
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"truth.txt", truth},
        {"grid.json", report},
        {"row.tsv", "16\t18\n"}},
       "",
       2,
       "",
       twowarnings + "gridcompare: row.tsv: not one line of 6 tab-separated fields\n",
       {{"grid.json", report}, {"row.tsv", "16\t18\n"}}},
      {"a missing summary row",
       intoreport,
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"truth.txt", truth},
        {"grid.json", report}},
       "",
       2,
       "",
       twowarnings + "gridcompare: cannot read row.tsv: No such file or directory\n",
       {{"grid.json", report}, {"row.tsv", std::nullopt}}},
      // truth.txt's second line bows 2 px down to row 32.5 at the middle column: the straight
      // line at 31.5 lies midway across the bow, no disagreement.
      {"a reference line of a warped lattice compared as its curve",
       {"--curves", "curves.txt", "lattice.txt", "grid.txt", "truth.txt"},
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"truth.txt", truth},
        {"curves.txt", "h 30.010000 3 30.5 0 32.5 100 30.5 199\n"}},
       "",
       0,
       "",
       "gridcompare: 2 of 2 lines of grid.txt within 1 px of a line of truth.txt, 0 warnings\n",
       {}},
      {"a malformed curves file",
       {"--curves", "curves.txt", "lattice.txt", "grid.txt", "truth.txt"},
       {{"lattice.txt", lattice},
        {"grid.txt", twolines},
        {"truth.txt", truth},
        {"curves.txt", "h 30.010000 1 30.5 0\n"}},
       "",
       2,
       "",
       "gridcompare: curves.txt: line 1: fewer than 2 points\n",
       {}},
      {"a report file missing its name",
       {"lattice.txt", "grid.txt", "truth.txt", "--report"},
       {},
       "",
       1,
       "",
       "gridcompare: --report needs a FILE\n" + usage,
       {}},
      {"a missing reference",
       {"lattice.txt", "grid.txt", "none.txt"},
       {{"lattice.txt", lattice}, {"grid.txt", ""}},
       "",
       2,
       "",
       "gridcompare: cannot read none.txt: No such file or directory\n",
       {}},
      {"a malformed grid, which only the reference may be",
       {"lattice.txt", "truth.txt", "truth.txt"},
       {{"lattice.txt", lattice}, {"truth.txt", "rowperiod 16.000000\n" + truth}},
       "",
       2,
       "",
       "gridcompare: truth.txt: line 1: too few fields\n",
       {}},
      {"a malformed lattice",
       {"lattice.txt", "grid.txt", "grid.txt"},
       {{"lattice.txt", "rows 5\n"}, {"grid.txt", ""}},
       "",
       2,
       "",
       "gridcompare: lattice.txt: columns is missing\n",
       {}},
  };
  // Rows that get as far as reading files list all they need, the lattice included, so none leans
  // on what an earlier row wrote and they can be added, moved or dropped one by one.
  for (const golden& c : cases) harness::expectgolden("gridcompare", c);
}

// pitchfold's periods against those of the lattice's frame (16 rows, 18 columns): within 1 % no
// warning, beyond it one each, which count like the lines' warnings; a malformed or missing
// periods file stops the comparison.
TEST(gridcompare, periods) {
  // A periods file has four lines, with the row period on the first and the column period on the
  // third. Both values are off by just under 1 %: 16.15 differs from 16 by 0.15, where 0.16 is
  // allowed, and 17.83 from 18 by 0.17, where 0.18 is allowed.
  const std::string agreeing = "16.150000\n3\n17.830000\n4\n";
  // Takes exactly two names, the row periods' file first. It passes grid.txt as both grid and
  // reference, so the lines always agree and a warning can come only from the periods.
  auto periods = [](const std::vector<std::string>& files) {
    std::vector<std::string> args = {"--row-periods", files[0],      "--column-periods",
                                     files[1],        "lattice.txt", "grid.txt",
                                     "grid.txt",      "warnings.txt"};
    return args;
  };
  // The closing line without any warning. Rows whose periods are off spell out their own, because
  // the count at its end covers the period warnings too while 2 of 2 lines still agree.
  const std::string agreed =
      "gridcompare: 2 of 2 lines of grid.txt within 1 px of a line of grid.txt, 0 warnings\n";
  // The limit is 1 % of the lattice's own period. Row period 15.8 is off by 0.2, above 0.16, and
  // column period 18.25 by 0.25, above 0.18, so each is warned about. In that case the unused
  // lines hold 9 and 32: reading the wrong line of either file would change the message. With one
  // file for both, 8 is off and 18 is exact, so the summary row's count goes from 1 to 2. A
  // periods file that is short or missing must end the run before the closing line is printed or
  // warnings.txt is made.
  const std::vector<golden> cases = {
      harness::row("periods within 1 %: no warning")
          .args(periods({"rows.txt", "columns.txt"}))
          .given("lattice.txt", lattice)
          .given("grid.txt", twolines)
          .given("rows.txt", agreeing)
          .given("columns.txt", "0\n0\n18.170000\n0\n")
          .err(agreed)
          .file("warnings.txt", ""),
      harness::row("the row period of one file, the column period of the other")
          .args(periods({"rows.txt", "columns.txt"}))
          .given("lattice.txt", lattice)
          .given("grid.txt", twolines)
          .given("rows.txt", "15.800000\n0\n9.000000\n0\n")
          .given("columns.txt", "32.000000\n0\n18.250000\n0\n")
          .err("gridcompare: warning: pitchfold's row period 15.800000 is 0.200000 px from the "
               "lattice's 16.000000, more than 1 %\n"
               "gridcompare: warning: pitchfold's column period 18.250000 is 0.250000 px from "
               "the lattice's 18.000000, more than 1 %\n"
               "gridcompare: 2 of 2 lines of grid.txt within 1 px of a line of grid.txt, 2 "
               "warnings\n")
          .file("warnings.txt",
                "pitchfold's row period 15.800000 is 0.200000 px from the lattice's 16.000000, "
                "more than 1 %\n"
                "pitchfold's column period 18.250000 is 0.250000 px from the lattice's "
                "18.000000, more than 1 %\n"),
      harness::row("one file for both, the row period alone off, counted in the row")
          .args({"--row-periods", "periods.txt", "--column-periods", "periods.txt", "--summary",
                 "row.tsv", "lattice.txt", "grid.txt", "grid.txt"})
          .given("lattice.txt", lattice)
          .given("grid.txt", twolines)
          .given("periods.txt", "8.000000\n0\n18.000000\n0\n")
          .given("row.tsv", summaryrow)
          .err("gridcompare: warning: pitchfold's row period 8.000000 is 8.000000 px from the "
               "lattice's 16.000000, more than 1 %\n"
               "gridcompare: 2 of 2 lines of grid.txt within 1 px of a line of grid.txt, 1 "
               "warnings\n")
          .file("row.tsv", "16.000000\t18.000000\t0.000000\t2\t0.010000\t2\n"),
      harness::row("a periods file cut short")
          .args(periods({"rows.txt", "rows.txt"}))
          .given("lattice.txt", lattice)
          .given("grid.txt", twolines)
          .given("rows.txt", "16.000000\n3\n")
          .status(2)
          .err("gridcompare: rows.txt: only 2 of the four lines\n")
          .nofile("warnings.txt"),
      harness::row("a missing periods file")
          .args(periods({"rows.txt", "none.txt"}))
          .given("lattice.txt", lattice)
          .given("grid.txt", twolines)
          .given("rows.txt", agreeing)
          .status(2)
          .err("gridcompare: cannot read none.txt: No such file or directory\n")
          .nofile("warnings.txt"),
      harness::row("--row-periods without its file")
          .args({"lattice.txt", "grid.txt", "grid.txt", "--row-periods"})
          .status(1)
          .err("gridcompare: --row-periods needs a FILE\n" + usage),
  };
  // Cases made with harness::row are golden values like those written out in full above, so the
  // same check serves both tables.
  for (const golden& c : cases) harness::expectgolden("gridcompare", c);
}

}  // namespace
