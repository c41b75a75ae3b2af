// pitchfold IMAGE [PREFIX [HINT]]
//
// Prints the row period, the row offset, the column period and the column offset of the spot
// grid in a plain PGM image, one per line. With PREFIX, writes the image folded by each period
// to "PREFIX-<rows>-<columns>.pgm". A non-zero HINT replaces the coarse scan on both axes.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli.h"
#include "pgm.h"
#include "pitchfold.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;        // not one to three arguments
constexpr int statusbadinput = 2;     // the input is not a readable "P2" image
constexpr int statusnomemory = 3;     // the image grid or a fold cannot be had
constexpr int statusnoanswer = 4;     // the hint, the image or a fold gives no period or offset
constexpr int statuswritefailed = 5;  // standard output or a folded image file is incomplete

const cli::program description = {
    "pitchfold",
    "IMAGE [PREFIX [HINT]]",
    {{"IMAGE", "plain PGM (P2) image of a grid of spots"},
     {"PREFIX", "also write the image folded by each period to PREFIX-<rows>-<columns>.pgm"},
     {"HINT", "a period in pixels to search from on both axes instead of the coarse scan"}},
    statusnomemory,
    statuswritefailed,
};

// The hint argument: the leading decimal number, narrowed to single precision; 0 when none.
float periodhint(const char* text) {
  return static_cast<float>(std::strtod(text, nullptr));
}

// The message and the status of a run that stopped at failure `f`.
int failed(const pitchfold::failure& f) {
  const char* axis = f.axis == 0 ? "rows" : "columns";
  switch (f.what) {
    case pitchfold::fault::nomemory:
      cli::complain("not enough memory to fold the image into %.0f x %.0f cells", f.rows,
                    f.columns);
      return statusnomemory;
    case pitchfold::fault::nopeak:
      cli::complain("no period along the %s: the coarse scan has no peak", axis);
      return statusnoanswer;
    case pitchfold::fault::nooffset:
      cli::complain("no offset along the %s: the folded image has no value above 0", axis);
      return statusnoanswer;
    case pitchfold::fault::writefailed:
      cli::cannotwrite(f.path.c_str(), f.error);
      return statuswritefailed;
    case pitchfold::fault::none:
      break;
  }
  return statusok;
}

int run(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    cli::usage();
    return statususage;
  }
  const char* prefix = argc >= 3 ? argv[2] : nullptr;
  const float hint = argc == 4 ? periodhint(argv[3]) : 0.0f;
  if (hint != 0 && !(hint >= 1 && std::isfinite(hint))) {
    cli::complain("period hint \"%s\" is not a number of at least 1", argv[3]);
    return statusnoanswer;
  }

  pgminput in;
  using pitchfold::xdim, pitchfold::ydim;
  if (readpgmheader(argv[1], in, xdim, ydim, pitchfold::vmax) != pgmread::ok) {
    cli::complain("%s is not a readable plain PGM (P2) image", argv[1]);
    return statusbadinput;
  }
  if (!pitchfold::allocateimage()) {
    cli::complain("cannot hold an image of %dx%d pixels", xdim, ydim);
    return statusnomemory;
  }
  std::fputs("S - Reading input\n", stderr);
  readpgmpixels(in, pitchfold::image, xdim, ydim);
  std::fputs("D - Reading input\n", stderr);

  std::fputs("S - Calculating periodicity\n", stderr);
  textout out(1);
  pitchfold::failure f;
  const float px = static_cast<float>(pitchfold::calcper(0, hint, out, f));
  if (!f) pitchfold::repeatevery(px, static_cast<float>(ydim), prefix, 1, out, f);
  const float py = f ? 0.0f : static_cast<float>(pitchfold::calcper(1, hint, out, f));
  if (!f) pitchfold::repeatevery(static_cast<float>(xdim), py, prefix, 1, out, f);
  if (!f) std::fputs("D - Calculating periodicity\n", stderr);

  const int status = failed(f);
  if (!out.finish()) {
    cli::cannotwrite("standard output", out.error());
    return status != statusok ? status : statuswritefailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
