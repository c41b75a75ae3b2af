// pitchfold IMAGE [PREFIX [HINT]]
//
// Prints the row period, the row offset, the column period and the column offset of the spot
// grid in a plain PGM image, one per line. With PREFIX, writes the image folded by each period
// to "PREFIX-<rows>-<columns>.pgm". A non-zero HINT replaces the coarse scan on both axes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "cli.h"
#include "pgm.h"
#include "pitchfold.h"
#include "textout.h"
#ifdef PITCHFOLD_REFERENCE_FOLD
#include "referencefold.h"
#endif

namespace {

// The benchmarks build this driver a second time over the per-sample fold, to measure the
// production kernel against it.
#ifdef PITCHFOLD_REFERENCE_FOLD
using foldkernel = referencefold;
#else
using foldkernel = pitchfold::streamfold;
#endif

constexpr int statusok = 0;
constexpr int statususage = 1;        // not one to three arguments
constexpr int statusbadinput = 2;     // the input is not a readable "P2" image, has no pixels, or
                                      // its pixel data ends early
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

// For an image whose pixel data ends before its header's count.
int truncated(const char* imagepath, std::int64_t read, std::int64_t pixels) {
  cli::complain("%s", truncatedimage(imagepath, read, pixels).c_str());
  return statusbadinput;
}

int cannothold(const pgmheader& header) {
  cli::complain("cannot hold an image of %dx%d pixels", header.rows, header.columns);
  return statusnomemory;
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

  const char* const imagepath = argv[1];
  pgminput in;
  pgmheader header;
  if (readpgmheader(imagepath, in, header) != pgmread::ok) {
    cli::complain("%s", notplainpgm(imagepath).c_str());
    return statusbadinput;
  }
  std::fputs(imageline(header).c_str(), stderr);
  if (header.rows <= 0 || header.columns <= 0) {
    cli::complain("%s: an image of %dx%d pixels has nothing to fold", imagepath, header.rows,
                  header.columns);
    return statusbadinput;
  }
  const std::optional<std::int64_t> pixels = pixelcount(header);
  if (!pixels) return cannothold(header);
  // Cut short before the image is allocated, so that a header claiming a huge image costs
  // nothing.
  if (tooshortfor(in, *pixels)) return truncated(imagepath, skippixels(in, *pixels), *pixels);
  std::optional<pitchfold::image> image = pitchfold::image::allocate(header.rows, header.columns);
  if (!image) return cannothold(header);
  std::fputs("S - Reading input\n", stderr);
  const std::int64_t read = readpgmpixels(in, image->values(), header.rows, header.columns);
  if (read < *pixels) return truncated(imagepath, read, *pixels);
  std::fputs("D - Reading input\n", stderr);

  std::fputs("S - Calculating periodicity\n", stderr);
  textout out(1);
  foldkernel kernel(*image);
  const pitchfold::failure f =
      pitchfold::estimate({*image, std::ref(kernel)}, hint, prefix, logcandidate, out);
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
