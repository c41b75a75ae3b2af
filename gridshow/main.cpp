// gridshow [--spots SPOTS] [--lattice LATTICE] [--reference GRID2] [--legend]
//          IMAGE GRID OUTPUT [GROUPLIST]
//
// Writes IMAGE, a scan of any format imageread takes, as a picture in grey (PNG or binary PPM) with
// every line of GRID drawn over it, and with GROUPLIST the outline of every group box. The options
// draw the spots of a spot table, a second grid dotted, a caption of the lattice and a legend of
// the colours.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "gridshow.h"
#include "imageread.h"
#include "lattice.h"
#include "pngpicture.h"
#include "spottable.h"
#include "strips.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // IMAGE is not a readable image, ends early or has no
                                      // pixels to draw, GRID or GROUPLIST cannot be read, or an
                                      // option's file is not what it names
constexpr int statustoolarge = 3;     // the image cannot be held in memory
constexpr int statuswritefailed = 4;  // OUTPUT cannot be created or written completely

const cli::program description = {
    "gridshow",
    "IMAGE GRID OUTPUT [GROUPLIST]",
    {{"IMAGE", "the scan the grid was found in: PNM, PAM, PNG, TIFF or JPEG"},
     {"GRID", "grid lines, one \"h x y r position\" or \"v x y r position\" per line"},
     {"OUTPUT",
      "the picture written, the image in grey and the lines over it: a PNG when the "
      "name ends in .png, a binary PPM otherwise"},
     {"GROUPLIST", "a group list of spotbox whose boxes are drawn too"},
     {"--spots SPOTS", "a spot table of gridfit whose boxes and centres are drawn too"},
     {"--lattice LATTICE", "a lattice file of gridfit, told in a caption below the picture"},
     {"--reference GRID2", "a second grid, drawn dotted over the first"},
     {"--legend", "a legend of the colours below the picture"},
     {"--channel C", "the channel of a colour scan to draw: red, green, blue or luma"},
     {"--", "ends the options: every later word is a file"}},
    statustoolarge,
    statuswritefailed,
};

bool readtextfile(const char* path, std::string& text) {
  if (readtext(path, text)) return true;
  cli::cannotread(path, errno);
  return false;
}

// The command line: the options, anywhere before a "--", and the files in order.
struct arguments {
  const char* spotspath = nullptr;
  const char* latticepath = nullptr;
  const char* referencepath = nullptr;
  bool legend = false;
  colourpick channel = colourpick::none;
  std::vector<const char*> files;

  bool anyoption() const {
    return spotspath != nullptr || latticepath != nullptr || referencepath != nullptr || legend;
  }
};

// False, having said why, when the options are wrong; the count of files is checked by run().
bool parsearguments(int argc, char** argv, arguments& args) {
  bool optionsended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (optionsended || word.size() < 2 || word.compare(0, 2, "--") != 0) {
      args.files.push_back(argv[i]);
      continue;
    }
    const char** path = word == "--spots"       ? &args.spotspath
                        : word == "--lattice"   ? &args.latticepath
                        : word == "--reference" ? &args.referencepath
                                                : nullptr;
    if (word == "--") {
      optionsended = true;
    } else if (word == "--legend") {
      args.legend = true;
    } else if (word == "--channel") {
      if (i + 1 == argc || !parsecolourpick(argv[++i], args.channel)) {
        cli::complain("--channel takes red, green, blue or luma");
        return false;
      }
    } else if (path == nullptr) {
      cli::complain("unknown option %s", argv[i]);
      return false;
    } else if (*path != nullptr) {
      cli::complain("%s given twice", argv[i]);
      return false;
    } else if (i + 1 == argc) {
      cli::complain("%s needs a file", argv[i]);
      return false;
    } else {
      *path = argv[++i];
    }
  }
  return true;
}

// Standard input can feed one input only.
bool onestandardinput(const std::vector<const char*>& inputs) {
  int standard = 0;
  for (const char* path : inputs) {
    if (path != nullptr && std::strcmp(path, "-") == 0) ++standard;
  }
  if (standard <= 1) return true;
  cli::complain("standard input (-) given for more than one input");
  return false;
}

// The spots of the spot table at `path`, or false having said why.
bool readspots(const char* path, std::vector<spotrecord>& spots) {
  std::string text;
  if (!readtextfile(path, text)) return false;
  spottableread table = readspottable(text);
  if (!table.problem.empty()) {
    cli::complain("%s: %s", path, table.problem.c_str());
    return false;
  }
  spots = std::move(table.spots);
  return true;
}

int run(int argc, char** argv) {
  arguments args;
  if (!parsearguments(argc, argv, args)) return statususage;
  if (args.files.size() != 3 && args.files.size() != 4) {
    cli::usage();
    return statususage;
  }
  const char* imagepath = args.files[0];
  const char* gridpath = args.files[1];
  const char* output = args.files[2];
  const char* grouppath = args.files.size() == 4 ? args.files[3] : nullptr;
  if (grouppath != nullptr && args.spotspath != nullptr) {
    cli::complain("--spots and GROUPLIST both give boxes: give one of them");
    return statususage;
  }
  if (!onestandardinput(
          {imagepath, gridpath, grouppath, args.spotspath, args.latticepath, args.referencepath})) {
    return statususage;
  }

  imagefile image;
  const scanread loaded = readscan(imagepath, image, args.channel);
  if (loaded.described) std::fputs(imageline(image.header).c_str(), stderr);
  if (loaded.status != imageload::ok) {
    cli::complain("%s", loaded.problem.c_str());
    return loaded.status == imageload::toolarge ? statustoolarge : statusbadinput;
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
  std::vector<spotrecord> spots;
  if (args.spotspath != nullptr && !readspots(args.spotspath, spots)) return statusbadinput;
  lattice grid;
  if (args.latticepath != nullptr) {
    std::string why;
    if (!readlattice(args.latticepath, grid, why)) {
      if (why.compare(0, 12, "cannot read ") == 0) {
        cli::complain("%s", why.c_str());
      } else {
        cli::complain("%s: %s", args.latticepath, why.c_str());
      }
      return statusbadinput;
    }
  }
  std::vector<gridline> reference;
  if (args.referencepath != nullptr) {
    if (!readtextfile(args.referencepath, text)) return statusbadinput;
    reference = readgrid(text, gridothers::skipped).lines;
  }

  const gridshow::palette colours = args.anyoption() ? gridshow::accessible : gridshow::classic;
  gridshow::picture picture =
      gridshow::greypicture(image.pixels.get(), image.rows, image.columns, image.header.maxgrey);
  image.pixels.reset();
  for (const groupbox& b : boxes) gridshow::drawbox(picture, b, colours.box);
  for (const spotrecord& s : spots) {
    if (s.status != spotstatus::missing) {
      gridshow::drawbox(picture, gridshow::spotbox(s), colours.box);
    }
  }
  std::int64_t hdrawn = 0, vdrawn = 0;
  // The lines of a block only over the block's spots.
  const auto drawn = [&](const gridline& l, gridshow::colour c) {
    return gridshow::drawline(picture, l, c,
                              gridshow::blockspan(lines, l, picture.rows, picture.columns));
  };
  for (const gridline& l : lines) {
    if (l.family == linefamily::horizontal) hdrawn += drawn(l, colours.hline);
  }
  for (const gridline& l : lines) {
    if (l.family == linefamily::vertical) vdrawn += drawn(l, colours.vline);
  }
  // Dotted over the found lines, so that where both grids agree both are seen.
  constexpr std::int32_t referencestep = 2;
  for (const gridline& l : reference) {
    gridshow::drawline(picture, l, gridshow::referencecolour, referencestep);
  }
  for (const spotrecord& s : spots) {
    if (s.status == spotstatus::missing) {
      gridshow::drawring(picture, s.row, s.column, gridshow::missingcolour);
    } else {
      gridshow::drawcross(picture, s.row, s.column, gridshow::centrecolour);
    }
  }
  std::vector<std::vector<gridshow::stripitem>> strips;
  if (args.latticepath != nullptr) strips.push_back(gridshow::captionitems(grid, hdrawn, vdrawn));
  if (args.legend) {
    strips.push_back(gridshow::legenditems(
        {grouppath != nullptr, args.spotspath != nullptr, args.referencepath != nullptr}));
  }
  if (!strips.empty()) picture = gridshow::withstrips(std::move(picture), strips);
  // A picture of no pixels is no image that netpbm or a viewer takes.
  if (picture.rows == 0 || picture.columns == 0) {
    cli::complain("%s has no pixels to draw", imagepath);
    return statusbadinput;
  }

  textout out = createoutput(output);
  if (!out.isopen()) {
    cli::cannotwrite(output, errno);
    return statuswritefailed;
  }
  if (gridshow::namespng(output)) {
    if (!gridshow::writepng(out, picture)) {
      cli::complain("cannot make the PNG picture of %s", imagepath);
      return statustoolarge;
    }
  } else {
    gridshow::writeppm(out, picture);
  }
  if (!out.finish()) {
    cli::cannotwrite(output, out.error());
    return statuswritefailed;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
