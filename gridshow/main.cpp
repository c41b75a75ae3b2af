// gridshow IMAGE GRID OUTPUT [GROUPLIST]
//
// Writes IMAGE, a plain PGM image, as a binary PPM picture in grey with every line of GRID
// drawn over it, and with GROUPLIST the outline of every group box.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "gridshow.h"
#include "imagefile.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // IMAGE is not a readable "P2" image, or GRID or GROUPLIST
                                      // cannot be read
constexpr int statustoolarge = 3;     // the image cannot be held in memory
constexpr int statuswritefailed = 4;  // OUTPUT cannot be created or written completely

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

  imagefile image;
  switch (loadimage(imagepath, image)) {
    case imageload::ok:
      break;
    case imageload::notp2:
      std::fprintf(stderr, "gridshow: %s is not a readable plain PGM (P2) image\n", imagepath);
      return statusbadinput;
    case imageload::toolarge:
      std::fprintf(stderr, "gridshow: cannot hold an image of %dx%d pixels\n", image.rows,
                   image.columns);
      return statustoolarge;
  }

  std::string text;
  if (!readtextfile(gridpath, text)) return statusbadinput;
  // A grid file of another kind, such as a spotgen truth file, is drawn for what it holds.
  const std::vector<gridline> lines = readgrid(text, gridothers::skipped).lines;
  std::vector<groupbox> boxes;
  if (grouppath != nullptr) {
    if (!readtextfile(grouppath, text)) return statusbadinput;
    boxes = readgroupboxes(text);
  }

  gridshow::picture picture =
      gridshow::greypicture(image.pixels.get(), image.rows, image.columns, image.vmax);
  image.pixels.reset();
  for (const groupbox& b : boxes) gridshow::drawbox(picture, b);
  for (const gridline& l : lines) {
    if (l.family == linefamily::horizontal) gridshow::drawline(picture, l);
  }
  for (const gridline& l : lines) {
    if (l.family == linefamily::vertical) gridshow::drawline(picture, l);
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
