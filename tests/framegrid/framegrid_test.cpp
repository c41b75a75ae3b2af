// The real framegrid on small lattice files: latticeplot's arguments of the normalised frame,
// and the refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using harness::golden;

const std::string usage = "framegrid: usage: framegrid LATTICE\n";

// Spots `step` pixels apart both ways in a scan of `size` x `size`.
std::string squaregrid(int size, int step) {
  const std::string s = std::to_string(step);
  return "rows " + std::to_string(size) + "\ncolumns " + std::to_string(size) +
         "\noriginrow 0\norigincolumn 0\nrowsteprow " + s + "\nrowstepcolumn 0\ncolumnsteprow 0\n" +
         "columnstepcolumn " + s + "\nspotheight 2\nspotwidth 2\n";
}

TEST(framegrid, runs) {
  const std::vector<golden> cases = {
      {"no lattice", {}, {}, "", 1, "", usage, {}},
      {"two lattices", {"a", "b"}, {}, "", 1, "", usage, {}},
      {"help",
       {"--help"},
       {},
       "",
       0,
       "usage: framegrid LATTICE\n"
       "  LATTICE    the lattice file of the scan; - reads standard input\n"
       "  --help     show this help and exit (as the only argument)\n"
       "  --version  show the name and version and exit (as the only argument)\n",
       "",
       {}},

      // Two spot rows 24 apart in 40 rows: one h line, so latticeplot's v segments would run
      // from it to itself; two spot columns likewise.
      {"one line between spot rows",
       {"lattice.txt"},
       {{"lattice.txt",
         "rows 40\ncolumns 400\noriginrow 10\norigincolumn 10\nrowsteprow 24\n"
         "rowstepcolumn 0\ncolumnsteprow 0\ncolumnstepcolumn 20\nspotheight 8\n"
         "spotwidth 8\n"}},
       "",
       5,
       "",
       "framegrid: the frame of 41 x 401 pixels holds at most one line between spot rows: the "
       "chain needs three spot rows and three spot columns to train its lines\n",
       {}},
      {"one line between spot columns",
       {"lattice.txt"},
       {{"lattice.txt",
         "rows 400\ncolumns 40\noriginrow 10\norigincolumn 10\nrowsteprow 20\n"
         "rowstepcolumn 0\ncolumnsteprow 0\ncolumnstepcolumn 24\nspotheight 8\n"
         "spotwidth 8\n"}},
       "",
       5,
       "",
       "framegrid: the frame of 401 x 41 pixels holds at most one line between spot columns: the "
       "chain needs three spot rows and three spot columns to train its lines\n",
       {}},
      // Spots 16 rows and 18 columns apart, round: the frame is the scan shifted by half a
      // pixel, so that the spots lie midway between pixel centres.
      {"the scan's own frame",
       {"lattice.txt"},
       {{"lattice.txt",
         "rows 100\ncolumns 200\noriginrow 8\norigincolumn 9\nrowsteprow 16\n"
         "rowstepcolumn 0\ncolumnsteprow 0\ncolumnstepcolumn 18\nspotheight 8\n"
         "spotwidth 8\n"}},
       "",
       0,
       "18 -8 16 -7 201 101\n",
       "",
       {}},
      // Spots 4 high and 1 wide on a 5 x 2 scan: rows are halved, columns doubled.
      {"stretched spots, from standard input",
       {"-"},
       {},
       "columns 2\nrows 5\noriginrow 0\norigincolumn 0\nrowsteprow 4\nrowstepcolumn 0\n"
       "columnsteprow 0\ncolumnstepcolumn 1\nspotheight 4\nspotwidth 1\n",
       0,
       "2 -1 2 -1 4 4\n",
       "",
       {}},
      {"a missing lattice",
       {"none.txt"},
       {},
       "",
       2,
       "",
       "framegrid: cannot read none.txt: No such file or directory\n",
       {}},
      {"a malformed lattice",
       {"lattice.txt"},
       {{"lattice.txt", "rows 5\n"}},
       "",
       2,
       "",
       "framegrid: lattice.txt: columns is missing\n",
       {}},
      {"a frame too large",
       {"lattice.txt"},
       {{"lattice.txt", squaregrid(60000, 4)}},
       "",
       3,
       "",
       "framegrid: the normalised frame of lattice.txt would not fit in 2147483646 pixels\n",
       {}},
  };
  for (const golden& c : cases) harness::expectgolden("framegrid", c);
}

}  // namespace
