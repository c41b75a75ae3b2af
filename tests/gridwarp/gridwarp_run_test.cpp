// The real gridwarp on small files: both maps, their outputs and their refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

using namespace std::string_literals;

using harness::golden;

// Expected on standard output, with status 0 and nothing on standard error, both for --help alone
// and for --help followed by another word. Adjacent literals join into one string, so a line of
// the help ends only at a written \n; the long resample entry is a single line, and the runs of
// spaces belong to the expected text.
const std::string help =
    "usage: gridwarp STEP ARGUMENTS...\n"
    "  resample [--channel C] [--binary] [--name NAME] SCAN LATTICE OUTPUT  SCAN resampled into "
    "LATTICE's normalised frame (C: the channel of a colour scan), a plain PGM, or binary (P5) "
    "with --binary when the scan's values lie within 0 to 65535 (NAME: the scan's name in "
    "messages)\n"
    "  back LATTICE GRID                                                    the frame's GRID "
    "mapped back to the scan\n"
    "  -                                                                    as a file name: "
    "standard input, or standard output for resample's OUTPUT\n"
    "  --help                                                               show this help and "
    "exit (as the only argument)\n"
    "  --version                                                            show the name and "
    "version and exit (as the only argument)\n";
// Expected on standard error with status 1, for a missing or unknown step, a surplus argument and
// an unknown option alike. Its second line repeats the first line of help behind the program's
// prefix, so a change to that usage line has to be made in both strings.
const std::string wrongcall =
    "gridwarp: no such step or wrong number of arguments\n"
    "gridwarp: usage: gridwarp STEP ARGUMENTS...\n";

std::string latticetext(int rows, int columns, const std::string& origin, const std::string& steps,
                        const std::string& spot) {
  // Only the rows and columns lines get their newline here. The three other parts must each end
  // with their own, or the next key would run on into the last number.
  return "rows " + std::to_string(rows) + "\ncolumns " + std::to_string(columns) + "\n" + origin +
         steps + spot;
}

// Spots 4 high and 1 wide on an 8 x 2 scan: rows are halved, columns doubled, and the spots land
// midway between the frame's pixels as they are.
const std::string squeezed =
    latticetext(8, 2, "originrow 1\norigincolumn 0.25\n",
                "rowsteprow 4\nrowstepcolumn 0\ncolumnsteprow 0\ncolumnstepcolumn 1\n",
                "spotheight 4\nspotwidth 1\n");
// A quarter turn on a 2 x 4 scan: the next spot row lies 2 columns right, the next spot column 2
// rows down, so the frame is the scan transposed.
const std::string quarter =
    latticetext(2, 4, "originrow 0.5\norigincolumn 0.5\n",
                "rowsteprow 0\nrowstepcolumn 2\ncolumnsteprow 2\ncolumnstepcolumn 0\n",
                "spotheight 1\nspotwidth 1\n");

// Pins down the exit statuses as well as the texts: 0 for success, 1 for a wrong call, 2 for input
// that cannot be used, 4 for an output that cannot be written, 5 for a line that cannot be mapped
// back. The scan of 2x2 without pixels also differs in size from its 8x2 lattice, yet the expected
// message is about the pixels: reading the scan fails before the sizes are compared. In the
// quarter turn back, both lines fail and each has its own message, so the same text stands there
// twice.
TEST(gridwarprun, steps) {
  // Each case gives its arguments, the files laid out beforehand, the exit status, both output
  // streams and the files expected afterwards, with std::nullopt in place of contents where a
  // refused resample leaves no frame. In the stretched case frame row 1 is scan row 2 and frame
  // column 1 is scan column 0.5, so its pixel is (5 + 6) / 2 = 5.5, stored as 6. The binary texts
  // need the s suffix, since a plain literal would be cut at its first zero byte; above 255, the
  // value 300 is written as 01 2c, that is 256 + 44.
  const std::vector<golden> cases = {
      {"no step", {}, {}, "", 1, "", wrongcall, {}},
      {"unknown step", {"warp", "a"}, {}, "", 1, "", wrongcall, {}},
      {"too many arguments", {"back", "a", "b", "c"}, {}, "", 1, "", wrongcall, {}},
      {"help", {"--help"}, {}, "", 0, help, "", {}},
      {"help before other words", {"--help", "back"}, {}, "", 0, help, "", {}},

      // Frame column 2 mirrors through its cell's centre 2.5 onto column 3, scan column 1.5;
      // frame row 4 lies at scan row 8: the background.
      {"resample with stretched spots: halves rounded away from 0, cut cells the background",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 2 8 255\n1 2\n9 9\n5 6\n9 9\n9 10\n9 9\n13 14\n9 9\n"},
        {"lattice.txt", squeezed}},
       "",
       0,
       "",
       "",
       {{"frame.pgm", "P2\n3 5\n255\n1\n2\n1\n5\n6\n1\n9\n10\n1\n13\n14\n1\n1\n1\n1\n"}}},
      {"resample a quarter turn",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 4 2 255\n1 2 3 4\n5 6 7 8\n"}, {"lattice.txt", quarter}},
       "",
       0,
       "",
       "",
       {{"frame.pgm", "P2\n2 4\n255\n1\n5\n2\n6\n3\n7\n4\n8\n"}}},
      {"resample a quarter turn to standard output",
       {"resample", "scan.pgm", "lattice.txt", "-"},
       {{"scan.pgm", "P2 4 2 255\n1 2 3 4\n5 6 7 8\n"}, {"lattice.txt", quarter}},
       "",
       0,
       "P2\n2 4\n255\n1\n5\n2\n6\n3\n7\n4\n8\n",
       "",
       {}},
      {"resample --binary: the frame as bytes",
       {"resample", "--binary", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 4 2 255\n1 2 3 4\n5 6 7 8\n"}, {"lattice.txt", quarter}},
       "",
       0,
       "",
       "",
       {{"frame.pgm", "P5\n2 4\n255\n\x01\x05\x02\x06\x03\x07\x04\x08"s}}},
      {"resample --binary above 255, after --channel: two bytes, the most significant first",
       {"resample", "--channel", "luma", "--binary", "scan.pgm", "lattice.txt", "-"},
       {{"scan.pgm", "P2 4 2 1000\n1 2 3 300\n5 6 7 600\n"}, {"lattice.txt", quarter}},
       "",
       0,
       "P5\n2 4\n600\n\0\x01\0\x05\0\x02\0\x06\0\x03\0\x07\x01\x2c\x02\x58"s,
       "",
       {}},
      {"resample --binary of a scan with a negative value: plain",
       {"resample", "--binary", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 4 2 255\n1 2 3 4\n5 -6 7 8\n"}, {"lattice.txt", quarter}},
       "",
       0,
       "",
       "",
       {{"frame.pgm", "P2\n2 4\n255\n1\n5\n2\n-6\n3\n7\n4\n8\n"}}},
      {"resample with an unknown option",
       {"resample", "--fast", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 4 2 255\n1 2 3 4\n5 6 7 8\n"}, {"lattice.txt", quarter}},
       "",
       1,
       "",
       wrongcall,
       {{"frame.pgm", std::nullopt}}},
      {"resample a scan of another size",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 2 2 255\n1 2\n3 4\n"}, {"lattice.txt", squeezed}},
       "",
       2,
       "",
       "gridwarp: scan.pgm is 2x2, the lattice is of 8x2\n",
       {{"frame.pgm", std::nullopt}}},
      {"resample a binary scan without its pixels",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P5 2 2 255\n"}, {"lattice.txt", squeezed}},
       "",
       2,
       "",
       "gridwarp: scan.pgm: the image data ends after 0 of 4 pixels\n",
       {{"frame.pgm", std::nullopt}}},
      // gridfind resamples a copy of the user's scan: its messages name the user's file.
      {"resample --name: the scan named so in messages",
       {"resample", "--name", "data/a.pgm", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P5 2 2 255\n"}, {"lattice.txt", squeezed}},
       "",
       2,
       "",
       "gridwarp: data/a.pgm: the image data ends after 0 of 4 pixels\n",
       {{"frame.pgm", std::nullopt}}},
      {"resample --name of a scan of another size",
       {"resample", "--binary", "--name", "data/a.pgm", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "P2 2 2 255\n1 2\n3 4\n"}, {"lattice.txt", squeezed}},
       "",
       2,
       "",
       "gridwarp: data/a.pgm is 2x2, the lattice is of 8x2\n",
       {{"frame.pgm", std::nullopt}}},
      {"resample what is no image",
       {"resample", "scan.pgm", "lattice.txt", "frame.pgm"},
       {{"scan.pgm", "GIF89a"}, {"lattice.txt", squeezed}},
       "",
       2,
       "",
       "gridwarp: scan.pgm: not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)\n",
       {{"frame.pgm", std::nullopt}}},
      {"resample into a missing folder",
       {"resample", "scan.pgm", "lattice.txt", "no/frame.pgm"},
       {{"scan.pgm", "P2 4 2 255\n1 2 3 4\n5 6 7 8\n"}, {"lattice.txt", quarter}},
       "",
       4,
       "",
       "gridwarp: cannot write no/frame.pgm: No such file or directory\n",
       {}},

      {"back through stretched spots",
       {"back", "lattice.txt", "frame.txt"},
       {{"lattice.txt", squeezed},
        {"frame.txt",
         "h 0.000000 1.000000 -1.000000 1.000000\nv 2.000000 0.000000 -2.000000 "
         "1.000000\n"}},
       "",
       0,
       "h 0.000000 1.000000 -2.000000 2.000000\nv 1.000000 0.000000 -0.500000 0.500000\n",
       "",
       {}},
      {"back through a quarter turn: an h line of the frame runs down the scan",
       {"back", "lattice.txt", "frame.txt"},
       {{"lattice.txt", quarter},
        {"frame.txt",
         "h 0.000000 1.000000 -1.000000 1.000000\nv 1.000000 0.000000 -1.000000 "
         "1.000000\n"}},
       "",
       5,
       "",
       "gridwarp: a line of frame.txt does not cross the middle of the scan\n"
       "gridwarp: a line of frame.txt does not cross the middle of the scan\n",
       {}},
      {"back of a malformed grid",
       {"back", "lattice.txt", "frame.txt"},
       {{"lattice.txt", squeezed}, {"frame.txt", "h 0 1 -1\n"}},
       "",
       2,
       "",
       "gridwarp: frame.txt: line 1: too few fields\n",
       {}},

  };
  // Cases stand on their own: each lists the input files it reads, and none reads a frame.pgm that
  // another wrote, so they can be reordered or removed singly. The message for the missing folder
  // includes the system's own error text, which therefore has to match too.
  for (const golden& c : cases) harness::expectgolden("gridwarp", c);
}

}  // namespace
