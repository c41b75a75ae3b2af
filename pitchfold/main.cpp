// pitchfold IMAGE [PREFIX [HINT]]
//
// Prints the row period, the row offset, the column period and the column offset of the spot
// grid in a plain PGM image, one per line. With PREFIX, writes the image folded by each period
// to "PREFIX-<rows>-<columns>.pgm". A non-zero HINT replaces the coarse scan on both axes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "pgm.h"
#include "pitchfold.h"
#include "textout.h"

namespace {

constexpr int done = 0;
constexpr int badarguments = 1;  // not one to three arguments
constexpr int badimage = 2;      // the input is not a readable "P2" image, has no pixels, or
                                 // its pixel data ends early
constexpr int nomemory = 3;      // the image grid (silently) or a fold cannot be had
constexpr int noanswer = 4;      // the hint, the image or a fold gives no period or offset
constexpr int cannotwrite = 5;   // standard output or a folded image file is incomplete

// The hint argument: the leading decimal number, narrowed to single precision; 0 when none.
float periodhint(const char* text) {
  return static_cast<float>(std::strtod(text, nullptr));
}

// For an image whose pixel data ends before its header's count.
int truncated(const char* imagepath, std::int64_t read, std::int64_t pixels) {
  std::fprintf(stderr, "pitchfold: %s\n", truncatedimage(imagepath, read, pixels).c_str());
  return badimage;
}

// The message and the status of a run that stopped at failure `f`.
int failed(const pitchfold::failure& f) {
  const char* axis = f.axis == 0 ? "rows" : "columns";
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

  const char* const imagepath = argv[1];
  pgminput in;
  pgmheader header;
  if (readpgmheader(imagepath, in, header) != pgmread::ok) return badimage;
  std::fputs(imageline(header).c_str(), stderr);
  if (header.rows <= 0 || header.columns <= 0) {
    std::fprintf(stderr, "pitchfold: %s: an image of %dx%d pixels has nothing to fold\n",
                 imagepath, header.rows, header.columns);
    return badimage;
  }
  const std::optional<std::int64_t> pixels = pixelcount(header);
  if (!pixels) return nomemory;
  // Cut short before the image is allocated, so that a header claiming a huge image costs
  // nothing.
  if (tooshortfor(in, *pixels)) return truncated(imagepath, skippixels(in, *pixels), *pixels);
  using pitchfold::xdim, pitchfold::ydim;
  xdim = header.rows;
  ydim = header.columns;
  pitchfold::vmax = header.maxgrey;
  if (!pitchfold::allocateimage()) return nomemory;
  std::fputs("S - Reading input\n", stderr);
  const std::int64_t read = readpgmpixels(in, pitchfold::image, xdim, ydim);
  if (read < *pixels) return truncated(imagepath, read, *pixels);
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
    std::fprintf(stderr, "pitchfold: cannot write standard output: %s\n",
                 std::strerror(out.error()));
    return status != done ? status : cannotwrite;
  }
  return status;
}
