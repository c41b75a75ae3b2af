// spotbox INPUT BOXIMAGE GROUPLIST [-nolimits | MINSIZE MAXSIZE]
//
// Finds the groups of 8-connected non-zero pixels of a plain PGM image, keeps those whose
// bounding box is nearly square and of a size within the limits, and writes the outlines of
// the kept boxes as a plain PGM image and one line per kept group to the group list.

#include <cerrno>
#include <cstdio>

#include "cli.h"
#include "pgm.h"
#include "spotbox.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;        // not three to five arguments
constexpr int statusbadinput = 1;     // INPUT is not a readable "P2" image, or its pixel data
                                      // ends early
constexpr int statusnomemory = 2;     // the grids, or what is built on them, cannot be held
constexpr int statuswritefailed = 3;  // an output was opened but could not be written completely

const cli::program description = {
    "spotbox",
    "INPUT BOXIMAGE GROUPLIST [-nolimits | MINSIZE MAXSIZE]",
    {{"INPUT", "plain PGM (P2) image whose spots are found"},
     {"BOXIMAGE", "plain PGM image written with the outline of every kept box"},
     {"GROUPLIST", "text file written with one line per kept spot"},
     {"-nolimits", "keep every nearly square spot, whatever its size"},
     {"MINSIZE MAXSIZE", "keep the spots whose box diagonal lies within (3 and 20 unless given)"}},
    statusnomemory,
    statuswritefailed,
};

void progress(const char* message) {
  std::fprintf(stderr, "%s\n", message);
}

// For an image whose pixel data ends before its header's count.
int truncated(const char* input, std::int64_t read, std::int64_t pixels) {
  cli::complain("%s", truncatedimage(input, read, pixels).c_str());
  return statusbadinput;
}

int run(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "argc = %d, exiting\n", argc);
    cli::usage();
    return statususage;
  }
  const char* input = argv[1];
  const char* boximage = argv[2];
  const char* grouplist = argv[3];
  const sizelimits limits = readlimits(argc - 4, argv + 4);
  if (limits.limits) {
    std::fprintf(stderr, "Limits are %g to %g\n", static_cast<double>(limits.minsize),
                 static_cast<double>(limits.maxsize));
  } else {
    std::fprintf(stderr, "Limits are disabled\n");
  }

  pgminput in;
  pgmheader header;
  if (readpgmheader(input, in, header) != pgmread::ok) {
    cli::complain("%s", notplainpgm(input).c_str());
    return statusbadinput;
  }
  std::fputs(imageline(header).c_str(), stderr);
  const std::int32_t rows = header.rows, columns = header.columns;
  // Cut short before the grids are had, so that a header claiming a huge image costs nothing.
  const std::int64_t pixels = pixelcount(header).value_or(0);
  if (tooshortfor(in, pixels)) return truncated(input, skippixels(in, pixels), pixels);
  spotgrids grids;
  if (!allocategrids(grids, rows, columns)) {
    cli::complain("cannot hold an image of %dx%d pixels", rows, columns);
    return statusnomemory;
  }

  progress("S - Reading input");
  const std::int64_t read = readpgmpixels(in, grids.image(), rows, columns);
  if (read < pixels) return truncated(input, read, pixels);
  progress("D - Reading input");

  progress("S - Creating groups");
  grouping labelled = creategroups(grids);
  progress("D - Creating groups");

  progress("S - Finding group limits");
  findgrouplimits(grids, labelled.groups);
  progress("D - Finding group limits");

  progress("S - Drawing output");
  std::vector<group> kept;
  for (const group& b : labelled.groups) {
    if (accept(b, limits)) kept.push_back(b);
  }
  // The box image is neither drawn nor written for the null device, which would drop it:
  // gridfind keeps only the group list.
  const bool drawn = !isnulldevice(boximage);
  if (drawn) drawoutput(grids, kept);
  progress("D - Drawing output");

  progress("S - Writing output");
  // An output that cannot be opened at all is skipped without a word.
  bool complete = true;
  if (drawn && writeinttopgm(boximage, grids.image(), rows, columns) == pgmwrite::failed) {
    cli::cannotwrite(boximage, errno);
    complete = false;
  }
  textout list = textout::create(grouplist);
  if (list.isopen()) {
    writegrouplist(list, kept);
    if (!list.finish()) {
      cli::cannotwrite(grouplist, list.error());
      complete = false;
    }
  }
  progress("D - Writing output");
  return complete ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
