// gridshow IMAGE GRID OUTPUT [GROUPLIST]
//
// Writes IMAGE, a plain PGM image, as a binary PPM picture in grey with every line of GRID
// drawn over it, and with GROUPLIST the outline of every group box.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "gridshow.h"
#include "pgm.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;  // IMAGE is not a readable "P2" image, or GRID or GROUPLIST
                                   // cannot be read
constexpr int statustoolarge = 3;  // the image cannot be held in memory
constexpr int statuswritefailed = 4;  // OUTPUT cannot be created or written completely

struct freer {
  void operator()(void* p) const { std::free(p); }
};

bool readtextfile(const char* path, std::string& text) {
  if (gridshow::readtext(path, text)) return true;
  std::fprintf(stderr, "gridshow: cannot read %s: %s\n", path, std::strerror(errno));
  return false;
}

int run(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "gridshow: usage: gridshow IMAGE GRID OUTPUT [GROUPLIST]\n");
    return statususage;
  }
  const char* imagepath = argv[1];
  const char* gridpath = argv[2];
  const char* output = argv[3];
  const char* grouppath = argc == 5 ? argv[4] : nullptr;

  pgminput in;
  std::int32_t xdim = 0, ydim = 0, vmax = 0;
  if (readpgmheader(imagepath, in, xdim, ydim, vmax) != pgmread::ok) {
    std::fprintf(stderr, "gridshow: %s is not a readable plain PGM (P2) image\n", imagepath);
    return statusbadinput;
  }
  // No rows, or rows of no columns, make an empty picture; a negative width with rows cannot be
  // held, nor an image of 2^31 - 1 pixels or more.
  const std::int32_t rows = xdim > 0 ? xdim : 0;
  const std::int32_t columns = rows > 0 || ydim > 0 ? ydim : 0;
  const std::int64_t pixels = static_cast<std::int64_t>(rows) * columns;
  std::unique_ptr<std::int32_t[], freer> image;
  if (pixels > 0) {
    image.reset(pixels < INT32_MAX ? static_cast<std::int32_t*>(std::calloc(
                                         static_cast<std::size_t>(pixels), sizeof(std::int32_t)))
                                   : nullptr);
  }
  if (columns < 0 || (pixels > 0 && !image)) {
    std::fprintf(stderr, "gridshow: cannot hold an image of %dx%d pixels\n", rows, columns);
    return statustoolarge;
  }
  readpgmpixels(in, gridview<std::int32_t>(image.get(), columns), rows, columns);

  std::string text;
  if (!readtextfile(gridpath, text)) return statusbadinput;
  const std::vector<gridshow::gridline> lines = gridshow::parsegrid(text);
  std::vector<gridshow::box> boxes;
  if (grouppath != nullptr) {
    if (!readtextfile(grouppath, text)) return statusbadinput;
    boxes = gridshow::parsegroups(text);
  }

  gridshow::picture picture = gridshow::greypicture(image.get(), rows, columns, vmax);
  image.reset();
  for (const gridshow::box& b : boxes) gridshow::drawbox(picture, b);
  for (const gridshow::gridline& l : lines) {
    if (l.family == 'h') gridshow::drawline(picture, l);
  }
  for (const gridshow::gridline& l : lines) {
    if (l.family == 'v') gridshow::drawline(picture, l);
  }

  textout out = textout::create(output);
  if (!out.isopen()) {
    std::fprintf(stderr, "gridshow: cannot write %s: %s\n", output, std::strerror(errno));
    return statuswritefailed;
  }
  gridshow::writeppm(out, picture);
  if (!out.finish()) {
    std::fprintf(stderr, "gridshow: cannot write %s: %s\n", output, std::strerror(out.error()));
    return statuswritefailed;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "gridshow: out of memory\n");
    return statustoolarge;
  }
}
