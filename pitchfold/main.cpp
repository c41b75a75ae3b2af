// pitchfold IMAGE [PREFIX [HINT]]
//
// Prints the row period, the row offset, the column period and the column offset of the spot
// grid in a plain PGM image, one per line. With PREFIX, writes the image folded by each period
// to "PREFIX-<rows>-<columns>.pgm". A non-zero HINT replaces the coarse scan on both axes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pgm.h"
#include "pitchfold.h"
#include "textout.h"

namespace {

constexpr int done = 0;
constexpr int badarguments = 1;  // not one to three arguments
constexpr int badimage = 2;      // the input is not a readable "P2" image
constexpr int nomemory = 3;      // the image grid (silently) or a fold cannot be had
constexpr int noanswer = 4;      // the hint, the image or a fold gives no period or offset
constexpr int cannotwrite = 5;   // standard output or a folded image file is incomplete

// The hint argument: the leading decimal number, narrowed to single precision; 0 when none.
float periodhint(const char* text) {
  return static_cast<float>(std::strtod(text, nullptr));
}

// The fold log line of a fine candidate, on the error stream as soon as it is scored.
void logcandidate(const pitchfold::finecandidate& c) {
  std::fprintf(stderr, "(%f %f) -> %.16f\n", static_cast<double>(c.rowperiod),
               static_cast<double>(c.columnperiod), c.score);
}

// The message and the status of a run that stopped at failure `f`.
int failed(const pitchfold::failure& f) {
  const char* axis = f.axis == pitchfold::foldaxis::rows ? "rows" : "columns";
  switch (f.what) {
    case pitchfold::fault::nomemory:
      std::fprintf(stderr,
                   "pitchfold: not enough memory to fold the image into %.0f x %.0f cells\n",
                   f.rows, f.columns);
      return nomemory;
    case pitchfold::fault::nopeak:
      std::fprintf(stderr, "pitchfold: no period along the %s: the coarse scan has no peak\n",
                   axis);
      return noanswer;
    case pitchfold::fault::nooffset:
      std::fprintf(stderr,
                   "pitchfold: no offset along the %s: the folded image has no value above 0\n",
                   axis);
      return noanswer;
    case pitchfold::fault::writefailed:
      std::fprintf(stderr, "pitchfold: cannot write %s: %s\n", f.path.c_str(),
                   std::strerror(f.error));
      return cannotwrite;
    case pitchfold::fault::none:
      break;
  }
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return badarguments;
  const char* prefix = argc >= 3 ? argv[2] : nullptr;
  const float hint = argc == 4 ? periodhint(argv[3]) : 0.0f;
  if (hint != 0 && !(hint >= 1 && std::isfinite(hint))) {
    std::fprintf(stderr, "pitchfold: period hint \"%s\" is not a number of at least 1\n", argv[3]);
    return noanswer;
  }

  pgminput in;
  using pitchfold::imagerows, pitchfold::imagecolumns;
  if (readpgmheader(argv[1], in, imagerows, imagecolumns, pitchfold::maxgrey) != pgmread::ok)
    return badimage;
  if (!pitchfold::allocateimage()) return nomemory;
  std::fputs("S - Reading input\n", stderr);
  readpgmpixels(in, pitchfold::image, imagerows, imagecolumns);
  std::fputs("D - Reading input\n", stderr);

  std::fputs("S - Calculating periodicity\n", stderr);
  textout out(1);
  pitchfold::failure f;
  using pitchfold::foldaxis;
  const float rowperiod =
      static_cast<float>(pitchfold::calcper(foldaxis::rows, hint, logcandidate, out, f));
  if (!f) pitchfold::repeatevery(rowperiod, static_cast<float>(imagecolumns), prefix, 1, out, f);
  const float columnperiod =
      f ? 0.0f
        : static_cast<float>(pitchfold::calcper(foldaxis::columns, hint, logcandidate, out, f));
  if (!f) pitchfold::repeatevery(static_cast<float>(imagerows), columnperiod, prefix, 1, out, f);
  if (!f) std::fputs("D - Calculating periodicity\n", stderr);

  const int status = failed(f);
  if (!out.finish()) {
    std::fprintf(stderr, "pitchfold: cannot write standard output: %s\n",
                 std::strerror(out.error()));
    return status != done ? status : cannotwrite;
  }
  return status;
}
