// spotgen [--name value]... IMAGE TRUTH
//
// Writes a plain PGM image of a regular grid of spots, made from the options and the seed alone,
// and the true grid as text.

#include <cerrno>
#include <string>

#include "cli.h"
#include "spotgen.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;        // a bad option, value or argument count
constexpr int statuswritefailed = 2;  // an output cannot be created or written completely
constexpr int statusnomemory = 3;

const cli::program description = {
    "spotgen",
    "[--name value]... IMAGE TRUTH",
    {{"IMAGE", "plain PGM image written with the grid of spots"},
     {"TRUTH", "text file written with the periods, offsets, turn and grid lines"},
     {"--width, --height", "image size in pixels (512, 512)"},
     {"--rowperiod, --colperiod", "distance between spot rows and between spot columns (16, 16)"},
     {"--rowoffset, --coloffset",
      "row of the first spot row, column of the first spot column "
      "(half the period)"},
     {"--radius", "spot radius (3)"},
     {"--shape", "gauss or disc (gauss)"},
     {"--peak", "spot brightness above the background (200)"},
     {"--spread", "each peak varies by a random factor within 1 -+ spread (0.2)"},
     {"--missing", "chance of each spot being left out (0)"},
     {"--background", "background level (20)"},
     {"--noise", "deviation of the Gaussian noise of every pixel (5)"},
     {"--rotation", "turn of the grid about the image centre, in degrees (0)"},
     {"--seed", "seed of the random numbers (1)"},
     {"--blockrows, --blockcols", "blocks of spots down and across (1, 1)"},
     {"--blockspotrows, --blockspotcols", "spot rows and columns of each block (none: no blocks)"},
     {"--blockgap", "periods from the facing spots of one block to the next (2)"},
     {"--blockshift", "each block shifted by up to -+ this many pixels each way (0)"},
     {"--blockturn", "each block turned about its centre by up to -+ this many degrees (0)"}},
    statusnomemory,
    statuswritefailed,
};

// Creates `path` and lets `fill` write into it; false, with the reason told, when the file
// cannot be created or not every byte reached it.
template <typename F>
bool writefile(const std::string& path, F fill) {
  textout out = textout::create(path.c_str());
  if (!out.isopen()) {
    cli::cannotwrite(path.c_str(), errno);
    return false;
  }
  fill(out);
  if (out.finish()) return true;
  cli::cannotwrite(path.c_str(), out.error());
  return false;
}

int run(int argc, char** argv) {
  spotgen::arguments a;
  std::string error;
  if (!spotgen::parseargs(argc, argv, a, error)) {
    cli::complain("%s", error.c_str());
    return statususage;
  }
  if (!writefile(a.image, [&](textout& out) { spotgen::writeimage(out, a.p); })) {
    return statuswritefailed;
  }
  if (!writefile(a.truth, [&](textout& out) { spotgen::writetruth(out, a.p); })) {
    return statuswritefailed;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
