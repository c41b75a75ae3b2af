// cropcentre PERIODS COLUMNPERIOD ROWPERIOD IMAGE OUTPUT
//
// Writes the central window of the plain PGM IMAGE that holds PERIODS periods of its spot grid
// each way (the whole image where it holds fewer) to OUTPUT as a plain PGM, values and maximum
// grey level as they are.

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "cli.h"
#include "cropcentre.h"
#include "imagefile.h"
#include "pgm.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // IMAGE is not a readable "P2" image, or its data ends early
constexpr int statustoolarge = 3;     // the image cannot be held in memory
constexpr int statuswritefailed = 4;  // OUTPUT cannot be created or written completely

const cli::program description = {
    "cropcentre",
    "PERIODS COLUMNPERIOD ROWPERIOD IMAGE OUTPUT",
    {{"PERIODS", "the periods the window holds each way, above 0"},
     {"COLUMNPERIOD", "the distance between spot columns in pixels, above 0"},
     {"ROWPERIOD", "the distance between spot rows in pixels, above 0"},
     {"IMAGE", "plain PGM (P2) image, - for standard input"},
     {"OUTPUT", "written: the central window as a plain PGM image, - for standard output"}},
    statustoolarge,
    statuswritefailed,
};

// A finite number above 0, the whole word read by strtod.
bool positive(const char* word, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(word, &end);
  return end != word && *end == '\0' && errno == 0 && std::isfinite(value) && value > 0;
}

int run(int argc, char** argv) {
  double periods = 0, columnperiod = 0, rowperiod = 0;
  if (argc != 6 || !positive(argv[1], periods) || !positive(argv[2], columnperiod) ||
      !positive(argv[3], rowperiod)) {
    cli::usage();
    return statususage;
  }
  imagefile image;
  const imageload loaded = loadimage(argv[4], image);
  if (loaded != imageload::ok) {
    cli::complain("%s", imageloadproblem(loaded, argv[4], image).c_str());
    return loaded == imageload::toolarge ? statustoolarge : statusbadinput;
  }
  const cropcentre::window w =
      cropcentre::centred(periods, columnperiod, rowperiod, image.rows, image.columns);
  textout out = createoutput(argv[5]);
  writepgmheader(out, w.columns, w.rows, image.header.maxgrey);
  for (std::int32_t row = w.top; row < w.top + w.rows; ++row) {
    writepgmrow(out, image.view()[row] + w.left, w.columns);
  }
  return cli::finishfile(out, argv[5]) ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
