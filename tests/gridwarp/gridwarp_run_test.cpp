// The real gridwarp on small files: every step, its outputs and its refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

const std::string help =
    "usage: gridwarp STEP ARGUMENTS...\n"
    "  resample [--channel C] SCAN LATTICE OUTPUT  SCAN resampled into LATTICE's normalised frame (C: the channel of a colour scan)\n"
    "  plotargs LATTICE                            latticeplot's arguments for the frame\n"
    "  sizelimits REPORT                           spotbox's size limits from sizefit's REPORT\n"
    "  gridline h|v ROWS COLUMNS EQUATION          the grid line of boundeq's EQUATION\n"
    "  back LATTICE GRID                           the frame's GRID mapped back to the scan\n"
    "  compare LATTICE GRID REFERENCE [WARNINGS]   how many lines of GRID lie near REFERENCE's; the warnings also into WARNINGS\n"
    "  -                                           as a file name: standard input, or standard output for resample's OUTPUT\n"
    "  --help                                      show this help and exit (as the only argument)\n"
    "  --version                                   show the name and version and exit (as the only argument)\n";
const std::string wrongcall =
    "gridwarp: no such step or wrong number of arguments\n"
    "gridwarp: usage: gridwarp STEP ARGUMENTS...\n";

std::string latticetext(int rows, int columns, const std::string& origin, const std::string& steps,
                        const std::string& spot) {
  return "rows " + std::to_string(rows) + "\ncolumns " + std::to_string(columns) + "\n" + origin +
         steps + spot;
}

// Spots 16 rows and 18 columns apart, round: the frame is the scan.
const std::string square = latticetext(
    100, 200, "originrow 8\norigincolumn 9\n",
    "rowsteprow 16\nrowstepcolumn 0\ncolumnsteprow 0\ncolumnstepcolumn 18\n",
    "spotheight 8\nspotwidth 8\n");
// Spots 4 high and 1 wide on a 5 x 2 scan: rows are halved, columns doubled.
const std::string squeezed = latticetext(
    5, 2, "originrow 0\norigincolumn 0\n",
    "rowsteprow 4\nrowstepcolumn 0\ncolumnsteprow 0\ncolumnstepcolumn 1\n",
    "spotheight 4\nspotwidth 1\n");
// A quarter turn on a 2 x 3 scan: the next spot row lies 4 columns right, the next spot column 4
// rows down, so the frame is the scan transposed.
const std::string quarter = latticetext(
    2, 3, "originrow 1\norigincolumn 2\n",
    "rowsteprow 0\nrowstepcolumn 4\ncolumnsteprow 4\ncolumnstepcolumn 0\n",
    "spotheight 2\nspotwidth 2\n");

TEST(gridwarprun, steps) {
  const std::vector<golden> cases = {
      {"no step", {}, {}, "", 1, "", wrongcall, {}},
      {"unknown step", {"warp", "a"}, {}, "", 1, "", wrongcall, {}},
      {"too many arguments", {"plotargs", "a", "b"}, {}, "", 1, "", wrongcall, {}},
      {"help", {"--help"}, {}, "", 0, help, "", {}},
      {"help before other words", {"--help", "plotargs"}, {}, "", 0, help, "", {}},

      {"plotargs of the scan's own frame",
       {"plotargs", "lattice.txt"}, {{"lattice.txt", square}}, "", 0, "18 7 16 10 200 100\n", "",
       {}},
      {"plotargs of stretched spots, from standard input",
       {"plotargs", "-"}, {}, squeezed, 0, "2 0 2 0 3 3\n", "", {}},
      {"plotargs of a missing lattice",
       {"plotargs", "none.txt"}, {}, "", 2, "",
       "gridwarp: cannot read none.txt: No such file or directory\n", {}},
      {"plotargs of a malformed lattice",
       {"plotargs", "lattice.txt"}, {{"lattice.txt", "rows 5\n"}}, "", 2, "",
       "gridwarp: lattice.txt: columns is missing\n", {}},
      {"plotargs of a frame too large",
       {"plotargs", "lattice.txt"},
       {{"lattice.txt", latticetext(60000, 60000, "originrow 0\norigincolumn 0\n",
                                    "rowsteprow 4\nrowstepcolumn 0\ncolumnsteprow 0\n"
                                    "columnstepcolumn 4\n",
                                    "spotheight 2\nspotwidth 2\n")}},
       "", 3, "",
       "gridwarp: the normalised frame of lattice.txt would not fit in 2147483646 pixels\n", {}},

      {"resample with stretched spots: halves rounded away from 0",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 2 5 255\n1 2\n9 9\n3 6\n9 9\n10 20\n"}, {"lattice.txt", squeezed}}, "", 0,
       "", "",
       {{"frame.pgm", "P2\n3 3\n255\n1\n2\n2\n3\n5\n6\n10\n15\n20\n"}}},
      {"resample a quarter turn",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 3 2 255\n1 2 3\n4 5 6\n"}, {"lattice.txt", quarter}}, "", 0, "",
       "",
       {{"frame.pgm", "P2\n2 3\n255\n1\n4\n2\n5\n3\n6\n"}}},
      {"resample a quarter turn to standard output",
       {"resample", "scan.pgm", "lattice.txt", "-"},
       {{"scan.pgm", "P2 3 2 255\n1 2 3\n4 5 6\n"}, {"lattice.txt", quarter}}, "", 0,
       "P2\n2 3\n255\n1\n4\n2\n5\n3\n6\n", "", {}},
      {"resample a scan of another size",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 2 2 255\n1 2\n3 4\n"}, {"lattice.txt", squeezed}}, "", 2, "",
       "gridwarp: scan.pgm is 2x2, the lattice is of 5x2\n",
       {{"frame.pgm", std::nullopt}}},
      {"resample a binary scan without its pixels",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P5 2 2 255\n"}, {"lattice.txt", squeezed}}, "", 2, "",
       "gridwarp: scan.pgm: the image data ends after 0 of 4 pixels\n", {{"frame.pgm", std::nullopt}}},
      {"resample what is no image",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "GIF89a"}, {"lattice.txt", squeezed}}, "", 2, "",
       "gridwarp: scan.pgm: not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)\n",
       {{"frame.pgm", std::nullopt}}},
      {"resample into a missing folder",
       {"resample", "scan.pgm", "lattice.txt", "no/frame.pgm"},
       {{"scan.pgm", "P2 3 2 255\n1 2 3\n4 5 6\n"}, {"lattice.txt", quarter}}, "", 4, "",
       "gridwarp: cannot write no/frame.pgm: No such file or directory\n", {}},

      {"sizelimits",
       {"sizelimits", "sizes.txt"}, {{"sizes.txt", "7.000000 0.774597\n5.000000 0.1 0 0 0 0\n"}},
       "", 0, "4.676209 9.323791\n", "", {}},
      {"sizelimits of one size, from standard input",
       {"sizelimits", "-"}, {}, "0.500000 0.000000\n", 0, "0.000000 1.500000\n", "", {}},
      {"sizelimits of no report",
       {"sizelimits", "sizes.txt"}, {{"sizes.txt", ""}}, "", 2, "",
       "gridwarp: sizes.txt does not start with a mean and a deviation\n", {}},

      {"gridline h",
       {"gridline", "h", "31", "37", "line.txt"},
       {{"line.txt", "x=0.000000\ny=1.000000\nr=-15.500000\n"}}, "", 0,
       "h 0.000000 1.000000 -15.500000 15.500000\n", "", {}},
      {"gridline v, from standard input",
       {"gridline", "v", "21", "37", "-"}, {}, "x=1.000000\ny=0.100000\nr=-17.500000\n", 0,
       "v 1.000000 0.100000 -17.500000 16.500000\n", "", {}},
      {"gridline of an h line that never crosses the middle column",
       {"gridline", "h", "21", "37", "-"}, {}, "x=1.000000\ny=0.000000\nr=-17.500000\n", 5, "",
       "gridwarp: the line of - does not cross the middle of the image\n", {}},
      {"gridline of a mismatch message",
       {"gridline", "h", "21", "37", "-"}, {}, "", 2, "",
       "gridwarp: - is not a line equation x=, y=, r=\n", {}},
      {"gridline of another family",
       {"gridline", "H", "21", "37", "-"}, {}, "", 1, "", "gridwarp: the family is h or v, not H\n",
       {}},
      {"gridline of no size",
       {"gridline", "v", "21", "0", "-"}, {}, "", 1, "",
       "gridwarp: the image size is two whole numbers of at least 1: 21 0\n", {}},

      {"back through stretched spots",
       {"back", "lattice.txt", "frame.txt"},
       {{"lattice.txt", squeezed},
        {"frame.txt", "h 0.000000 1.000000 -1.000000 1.000000\nv 2.000000 0.000000 -2.000000 "
                      "1.000000\n"}},
       "", 0, "h 0.000000 1.000000 -2.000000 2.000000\nv 1.000000 0.000000 -0.500000 0.500000\n",
       "", {}},
      {"back through a quarter turn: an h line of the frame runs down the scan",
       {"back", "lattice.txt", "frame.txt"},
       {{"lattice.txt", quarter},
        {"frame.txt", "h 0.000000 1.000000 -1.000000 1.000000\nv 1.000000 0.000000 -1.000000 "
                      "1.000000\n"}},
       "", 5, "",
       "gridwarp: a line of frame.txt does not cross the middle of the scan\n"
       "gridwarp: a line of frame.txt does not cross the middle of the scan\n",
       {}},
      {"back of a malformed grid",
       {"back", "lattice.txt", "frame.txt"},
       {{"lattice.txt", squeezed}, {"frame.txt", "h 0 1 -1\n"}}, "", 2, "",
       "gridwarp: frame.txt: line 1: too few fields\n", {}},

      {"compare: a warning is no failure",
       {"compare", "lattice.txt", "grid.txt", "truth.txt"},
       {{"lattice.txt", square},
        {"grid.txt", "h 0.000000 1.000000 -15.500000 15.500000\n"
                     "h 0.000000 1.000000 -31.500000 31.500000\n"
                     "v 1.000000 0.000000 -18.000000 18.000000\n"},
        {"truth.txt", "rowperiod 16.000000\nh 0.000000 1.000000 -16.000000 16.000000\n"
                      "h 0.010000 1.000000 -32.000000 30.010000\n"
                      "v 1.000000 0.000000 -18.000000 18.000000\n"}},
       "", 0, "",
       "gridwarp: warning: h line at row 31.500000: 1.490000 px from the nearest reference line, "
       "the h line at row 30.010000\n"
       "gridwarp: warning: reference h line at row 30.010000: no line within 1 px\n"
       "gridwarp: 2 of 3 lines of grid.txt within 1 px of truth.txt, 2 warnings\n",
       {}},
      {"compare: the warnings into a file, and none when the lines agree",
       {"compare", "lattice.txt", "grid.txt", "truth.txt", "warnings.txt"},
       {{"lattice.txt", square},
        {"grid.txt", "h 0.000000 1.000000 -15.500000 15.500000\n"
                     "h 0.000000 1.000000 -31.500000 31.500000\n"},
        {"truth.txt", "h 0.000000 1.000000 -16.000000 16.000000\n"
                      "h 0.010000 1.000000 -32.000000 30.010000\n"},
        {"warnings.txt", "stale\n"}},
       "", 0, "",
       "gridwarp: warning: h line at row 31.500000: 1.490000 px from the nearest reference line, "
       "the h line at row 30.010000\n"
       "gridwarp: warning: reference h line at row 30.010000: no line within 1 px\n"
       "gridwarp: 1 of 2 lines of grid.txt within 1 px of truth.txt, 2 warnings\n",
       {{"warnings.txt",
         "h line at row 31.500000: 1.490000 px from the nearest reference line, the h line at "
         "row 30.010000\n"
         "reference h line at row 30.010000: no line within 1 px\n"}}},
      {"compare: lines that agree leave the warnings file empty",
       {"compare", "lattice.txt", "grid.txt", "grid.txt", "warnings.txt"},
       {{"lattice.txt", square}, {"grid.txt", "h 0.000000 1.000000 -15.500000 15.500000\n"},
        {"warnings.txt", "stale\n"}},
       "", 0, "", "gridwarp: 1 of 1 lines of grid.txt within 1 px of grid.txt, 0 warnings\n",
       {{"warnings.txt", ""}}},
      {"compare: a reference of blocks is one warning, the lines of the whole scan not compared",
       {"compare", "lattice.txt", "grid.txt", "blocks.txt", "warnings.txt"},
       {{"lattice.txt", square},
        {"grid.txt", "h 0.000000 1.000000 -15.500000 15.500000\n"},
        {"blocks.txt", "h 0.000000 1.000000 -15.500000 15.500000 0\n"
                       "h 0.000000 1.000000 -15.700000 15.700000 1\n"
                       "v 1.000000 0.000000 -8.000000 8.000000 1\n"}},
       "", 0, "",
       "gridwarp: warning: the grid is in 2 blocks, the chain's lines are of the whole scan: not "
       "compared line by line\n"
       "gridwarp: 0 of 1 lines of grid.txt within 1 px of blocks.txt, 1 warnings\n",
       {{"warnings.txt", "the grid is in 2 blocks, the chain's lines are of the whole scan: not "
                         "compared line by line\n"}}},
      {"compare into a missing folder",
       {"compare", "lattice.txt", "grid.txt", "grid.txt", "no/warnings.txt"},
       {{"lattice.txt", square}, {"grid.txt", ""}}, "", 4, "",
       "gridwarp: 0 of 0 lines of grid.txt within 1 px of grid.txt, 0 warnings\n"
       "gridwarp: cannot write no/warnings.txt: No such file or directory\n", {}},
      {"compare with a missing reference",
       {"compare", "lattice.txt", "grid.txt", "none.txt"},
       {{"lattice.txt", square}, {"grid.txt", ""}}, "", 2, "",
       "gridwarp: cannot read none.txt: No such file or directory\n", {}},
  };
  for (const golden& c : cases) harness::expectgolden("gridwarp", c);
}

}  // namespace
