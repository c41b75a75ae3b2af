// latticeplot COLUMNPERIOD ROWOFFSET ROWPERIOD COLUMNOFFSET COLUMNLIMIT ROWLIMIT
//
// Prints the rough grid as the line list: vertical segments spaced by COLUMNPERIOD from
// COLUMNOFFSET + ROWPERIOD/2 up to COLUMNLIMIT, then horizontal segments spaced by ROWPERIOD from
// ROWOFFSET + COLUMNPERIOD/2 up to ROWLIMIT. The derived ends and where each family stopped are
// reported on the error stream.

#include <cstdio>

#include "cli.h"
#include "latticeplot.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;  // not six arguments
constexpr int statusspacingrefused =
    2;  // a family whose running position would never pass its limit
constexpr int statuswritefailed = 3;
constexpr int statusnomemory = 4;

const cli::program description = {
    "latticeplot",
    "COLUMNPERIOD ROWOFFSET ROWPERIOD COLUMNOFFSET COLUMNLIMIT ROWLIMIT",
    {{"COLUMNPERIOD",
      "real: spacing of the vertical segments (half of it places the first "
      "horizontal one)"},
     {"ROWOFFSET", "integer: offset of the horizontal segments"},
     {"ROWPERIOD",
      "real: spacing of the horizontal segments (half of it places the first "
      "vertical one)"},
     {"COLUMNOFFSET", "integer: offset of the vertical segments"},
     {"COLUMNLIMIT", "integer: limit for the x of the vertical segments"},
     {"ROWLIMIT", "integer: limit for the y of the horizontal segments"}},
    statusnomemory,
    statuswritefailed,
};

int run(int argc, char** argv) {
  using namespace latticeplot;
  if (argc != 7) {
    cli::usage();
    return statususage;
  }

  const float columnperiod = realargument(argv[1]);
  const std::int32_t rowoffset = integerargument(argv[2]);
  const float rowperiod = realargument(argv[3]);
  const std::int32_t columnoffset = integerargument(argv[4]);
  const std::int32_t columnlimit = integerargument(argv[5]);
  const std::int32_t rowlimit = integerargument(argv[6]);

  const float minx = firstposition(columnoffset, rowperiod);
  const float miny = firstposition(rowoffset, columnperiod);
  const float maxx = lastposition(columnlimit, minx, columnperiod);
  const float maxy = lastposition(rowlimit, miny, rowperiod);
  const family vertical{minx, columnperiod, maxx};
  const family horizontal{miny, rowperiod, maxy};

  // Refused before anything is written, so that a refused run leaves no partial grid.
  if (!ends(vertical)) {
    cli::complain("spacing %g cannot advance the vertical segments to %f",
                  static_cast<double>(columnperiod), static_cast<double>(maxx));
    return statusspacingrefused;
  }
  if (!ends(horizontal)) {
    cli::complain("spacing %g cannot advance the horizontal segments to %f",
                  static_cast<double>(rowperiod), static_cast<double>(maxy));
    return statusspacingrefused;
  }

  std::fprintf(stderr, "minx = %f\n", static_cast<double>(minx));
  std::fprintf(stderr, "miny = %f\n", static_cast<double>(miny));
  std::fprintf(stderr, "maxx = %f\n", static_cast<double>(maxx));
  std::fprintf(stderr, "maxy = %f\n", static_cast<double>(maxy));

  textout out(1);
  const float stopx = writevertical(out, vertical, miny, maxy);
  std::fprintf(stderr, "stopped at %f\n", static_cast<double>(stopx));
  const float stopy = writehorizontal(out, horizontal, minx, maxx);
  std::fprintf(stderr, "stopped at %f\n", static_cast<double>(stopy));

  return cli::finishoutput(out) ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
