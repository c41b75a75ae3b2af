// framegrid LATTICE
//
// The rough grid of the normalised frame of LATTICE, midway between its spot rows and columns,
// as latticeplot's six arguments on one line: the spacing of the vertical lines, the offset of
// the horizontal ones, the spacing of the horizontal lines, the offset of the vertical ones, and
// the column and row limits. The periods are written with "%.17g", so that they reach
// latticeplot and pitchfold as the frame has them. A frame whose rough grid would have a single
// line of a family is refused: latticeplot's segments of the other family run from its first
// line to its last, so they would have no length, and the chain no spots to train them on.

#include <cstdio>
#include <string>

#include "cli.h"
#include "lattice.h"
#include "latticeplot.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // the lattice cannot be read or is malformed
constexpr int statustoolarge = 3;     // the frame cannot be held
constexpr int statuswritefailed = 4;  // standard output cannot be written completely
constexpr int statusoneline = 5;      // the rough grid has one line of a family, or none

const cli::program description = {
    "framegrid",
    "LATTICE",
    {{"LATTICE", "the lattice file of the scan; - reads standard input"}},
    statustoolarge,
    statuswritefailed,
};

void putreal(textout& out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  out.put(text);
}

int run(int argc, char** argv) {
  if (argc != 2) {
    cli::usage();
    return statususage;
  }
  lattice grid;
  normalframe frame;
  std::string why;
  const frameread read = readframe(argv[1], grid, frame, why);
  if (read != frameread::ok) {
    cli::complain("%s", why.c_str());
    return read == frameread::toolarge ? statustoolarge : statusbadinput;
  }
  const plotargs args = latticeplotargs(frame);
  // Where latticeplot puts the first and last line of each family, in its own arithmetic; the
  // periods reach it through "%.17g", which reads back to the same double.
  const auto columnperiod = static_cast<float>(args.columnperiod);
  const auto rowperiod = static_cast<float>(args.rowperiod);
  const auto horizontaloffset = static_cast<std::int32_t>(args.horizontaloffset);
  const auto verticaloffset = static_cast<std::int32_t>(args.verticaloffset);
  // The lines between spot rows and columns start a period after the first ones.
  const float firstcolumn = latticeplot::firstposition(verticaloffset, rowperiod) + columnperiod;
  const float firstrow = latticeplot::firstposition(horizontaloffset, columnperiod) + rowperiod;
  const bool columns =
      latticeplot::lastposition(args.columnlimit, firstcolumn, columnperiod) > firstcolumn;
  const bool rows = latticeplot::lastposition(args.rowlimit, firstrow, rowperiod) > firstrow;
  if (!rows || !columns) {
    cli::complain(
        "the frame of %d x %d pixels holds at most one line between spot %s: the "
        "chain needs three spot rows and three spot columns to train its lines",
        frame.rows, frame.columns, rows ? "columns" : "rows");
    return statusoneline;
  }
  textout out(1);
  putreal(out, args.columnperiod);
  out.put(' ');
  out.putint(args.horizontaloffset);
  out.put(' ');
  putreal(out, args.rowperiod);
  out.put(' ');
  out.putint(args.verticaloffset);
  out.put(' ');
  out.putint(args.columnlimit);
  out.put(' ');
  out.putint(args.rowlimit);
  out.put('\n');
  return cli::finishoutput(out) ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
