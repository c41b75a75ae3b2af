// gridshow [--spots SPOTS] [--clutter CLUTTER] [--lattice LATTICE] [--reference GRID2]
//          [--curves FILE] [--summary ROW] [--name NAME] [--failed REASON] [--legend]
//          IMAGE GRID OUTPUT [GROUPLIST]
//
// Writes IMAGE, a scan of any format imageread takes, as a picture (PNG or binary PPM) with every
// line of GRID drawn over it, and with GROUPLIST the outline of every group box. With any option
// the picture is one to judge the grid by: the scan stretched to its robust range, scaled to fit a
// screen with insets at 1:1 when larger, the marks of the spots beside them coloured by their
// status, the second grid dashed, the places where it disagrees numbered, and a caption.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "curvefile.h"
#include "fitsummary.h"
#include "gridshow.h"
#include "imageread.h"
#include "lattice.h"
#include "linecompare.h"
#include "pngpicture.h"
#include "scene.h"
#include "sheet.h"
#include "spottable.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // IMAGE is not a readable image, ends early or has no
                                      // pixels to draw, GRID or GROUPLIST cannot be read, or an
                                      // option's file is not what it names
constexpr int statustoolarge = 3;     // the image or the picture cannot be held in memory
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
     {"--spots SPOTS",
      "a spot table of gridfit: each spot marked beside it in the colour of its "
      "status"},
     {"--clutter CLUTTER",
      "gridfit's clutter table: each object that takes no cell (a label, a mark, debris) "
      "marked beside it in a colour of its own"},
     {"--lattice LATTICE", "a lattice file of gridfit: its periods and rotation in the caption"},
     {"--reference GRID2",
      "a second grid, dashed; the places where it disagrees with GRID by "
      "more than 1 px are numbered, as gridcompare LATTICE GRID2 GRID "
      "numbers its warnings"},
     {"--curves FILE",
      "gridfit's curves of a warped lattice: drawn in place of the straight lines they follow"},
     {"--summary ROW", "gridfit's summary row: the residual in the caption"},
     {"--name NAME",
      "the scan's name in the caption (default: IMAGE's file name) and in messages (default: "
      "IMAGE as given)"},
     {"--failed REASON",
      "the scan has no grid, for REASON: the caption says so, and the cells of "
      "LATTICE are marked as refused"},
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
  const char* clutterpath = nullptr;
  const char* latticepath = nullptr;
  const char* referencepath = nullptr;
  const char* curvespath = nullptr;
  const char* summarypath = nullptr;
  const char* name = nullptr;
  const char* failure = nullptr;
  bool legend = false;
  colourpick channel = colourpick::none;
  std::vector<const char*> files;

  bool anyoption() const {
    return spotspath != nullptr || clutterpath != nullptr || latticepath != nullptr ||
           referencepath != nullptr || curvespath != nullptr || summarypath != nullptr ||
           name != nullptr || failure != nullptr || legend;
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
    const char** value = word == "--spots"       ? &args.spotspath
                         : word == "--clutter"   ? &args.clutterpath
                         : word == "--lattice"   ? &args.latticepath
                         : word == "--reference" ? &args.referencepath
                         : word == "--curves"    ? &args.curvespath
                         : word == "--summary"   ? &args.summarypath
                         : word == "--name"      ? &args.name
                         : word == "--failed"    ? &args.failure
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
    } else if (value == nullptr) {
      cli::complain("unknown option %s", argv[i]);
      return false;
    } else if (*value != nullptr) {
      cli::complain("%s given twice", argv[i]);
      return false;
    } else if (i + 1 == argc) {
      cli::complain("%s needs %s", argv[i],
                    value == &args.name      ? "a name"
                    : value == &args.failure ? "a reason"
                                             : "a file");
      return false;
    } else {
      *value = argv[++i];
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
  spots = std::move(table.table.spots);
  return true;
}

bool readgridlines(const char* path, std::vector<gridline>& lines) {
  std::string text;
  if (!readtextfile(path, text)) return false;
  // A grid file of another kind, such as a spotgen truth file, is drawn for what it holds.
  lines = readgrid(text, gridothers::skipped).lines;
  return true;
}

// The residual of gridfit's summary row at `path`, or false having said why.
bool readresidual(const char* path, double& residual) {
  std::string text, why;
  if (!readtextfile(path, text)) return false;
  fitsummary summary;
  if (!parsefitsummary(text, summary, why)) {
    cli::complain("%s: %s", path, why.c_str());
    return false;
  }
  residual = summary.residual;
  return true;
}

// The scene of the options over an image of rows x columns, the image, grid and group list
// read already. False having said why when an option's file cannot be read.
bool readscene(const arguments& args, const char* imagepath, std::int32_t rows,
               std::int32_t columns, gridshow::scene& s) {
  if (args.spotspath != nullptr && !readspots(args.spotspath, s.spots)) return false;
  if (args.clutterpath != nullptr) {
    std::vector<spotrecord> clutter;
    if (!readspots(args.clutterpath, clutter)) return false;
    // Whatever else the table says of an object (its odd size), it took no cell.
    for (spotrecord& object : clutter) object.status = spotstatus::clutter;
    s.spots.insert(s.spots.end(), clutter.begin(), clutter.end());
  }
  if (args.latticepath != nullptr) {
    lattice grid;
    std::string why;
    if (!readlattice(args.latticepath, grid, why)) {
      cli::complain("%s", why.c_str());
      return false;
    }
    s.grid = grid;
  }
  if (args.referencepath != nullptr) {
    if (!readgridlines(args.referencepath, s.reference)) return false;
    // Numbered as gridcompare numbers its warnings on the second grid against the first.
    for (const linewarning& w : compare(s.reference, s.lines, rows, columns, {}).warnings) {
      s.warnings.push_back({w.row, w.column});
    }
  }
  if (args.curvespath != nullptr) {
    std::string text;
    if (!readtextfile(args.curvespath, text)) return false;
    curvesread curves = readcurves(text);
    if (!curves.problem.empty()) {
      cli::complain("%s: %s", args.curvespath, curves.problem.c_str());
      return false;
    }
    s.curves = std::move(curves.curves);
  }
  if (args.summarypath != nullptr) {
    double residual = 0;
    if (!readresidual(args.summarypath, residual)) return false;
    s.residual = residual;
  }
  if (args.name != nullptr) {
    s.name = args.name;
  } else if (std::strcmp(imagepath, "-") == 0) {
    s.name = "standard input";
  } else {
    const char* slash = std::strrchr(imagepath, '/');
    s.name = slash != nullptr ? slash + 1 : imagepath;
  }
  if (args.failure != nullptr) s.failure = args.failure;
  s.legend = args.legend;
  return true;
}

// The plain picture: the image in grey, the boxes, the h lines, then the v lines.
gridshow::picture plainpicture(const imagefile& image, const std::vector<gridline>& lines,
                               const std::vector<group>& boxes) {
  gridshow::picture picture =
      gridshow::greypicture(image.pixels.get(), image.rows, image.columns, image.header.maxgrey);
  for (const group& b : boxes) gridshow::drawbox(picture, b, gridshow::boxcolour);
  for (const linefamily family : {linefamily::horizontal, linefamily::vertical}) {
    for (const gridline& l : lines) {
      if (l.family == family) {
        // The lines of a block only over the block's spots.
        gridshow::drawline(picture, l,
                           family == linefamily::horizontal ? gridshow::hcolour : gridshow::vcolour,
                           gridshow::blockspan(lines, l, picture.rows, picture.columns));
      }
    }
  }
  return picture;
}

// The spots of a group list, for a picture that marks them: each at its box's middle, used.
std::vector<spotrecord> groupspots(const std::vector<group>& boxes) {
  std::vector<spotrecord> spots;
  for (const group& b : boxes) {
    spotrecord s;
    s.row = (b.minrow + b.maxrow) / 2.0;
    s.column = (b.mincol + b.maxcol) / 2.0;
    s.minrow = b.minrow, s.mincol = b.mincol, s.maxrow = b.maxrow, s.maxcol = b.maxcol;
    spots.push_back(s);
  }
  return spots;
}

int writepicture(const char* output, const gridshow::picture& picture, const char* imagename) {
  textout out = createoutput(output);
  if (!out.isopen()) {
    cli::cannotwrite(output, errno);
    return statuswritefailed;
  }
  if (gridshow::namespng(output)) {
    if (!gridshow::writepng(out, picture)) {
      cli::complain("cannot make the PNG picture of %s", imagename);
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
  if (!onestandardinput({imagepath, gridpath, grouppath, args.spotspath, args.clutterpath,
                         args.latticepath, args.referencepath, args.curvespath,
                         args.summarypath})) {
    return statususage;
  }

  // What messages call the image.
  const char* imagename = args.name != nullptr ? args.name : imagepath;
  imagefile image;
  const scanread loaded = readscan(imagepath, image, args.channel, args.name);
  if (loaded.described) std::fputs(imageline(image.header).c_str(), stderr);
  if (loaded.status != imageload::ok) {
    cli::complain("%s", loaded.problem.c_str());
    return loaded.status == imageload::toolarge ? statustoolarge : statusbadinput;
  }
  // A picture of no pixels is no image that netpbm or a viewer takes.
  if (image.rows == 0 || image.columns == 0) {
    cli::complain("%s has no pixels to draw", imagename);
    return statusbadinput;
  }

  gridshow::scene scene;
  if (!readgridlines(gridpath, scene.lines)) return statusbadinput;
  std::vector<group> boxes;
  if (grouppath != nullptr) {
    std::string text;
    if (!readtextfile(grouppath, text)) return statusbadinput;
    boxes = readgroupboxes(text);
  }
  if (!args.anyoption()) {
    const gridshow::picture picture = plainpicture(image, scene.lines, boxes);
    image.pixels.reset();
    return writepicture(output, picture, imagename);
  }
  if (!readscene(args, imagepath, image.rows, image.columns, scene)) return statusbadinput;
  if (grouppath != nullptr) {
    const std::vector<spotrecord> found = groupspots(boxes);
    scene.spots.insert(scene.spots.begin(), found.begin(), found.end());
  }
  gridshow::picture picture;
  if (!gridshow::drawsheet(image.pixels.get(), image.rows, image.columns, image.header.maxgrey,
                           scene, picture)) {
    cli::complain("cannot draw the picture of %s", imagename);
    return statustoolarge;
  }
  gridshow::releasefonts();
  image.pixels.reset();
  return writepicture(output, picture, imagename);
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
