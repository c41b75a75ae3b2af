// gridwarp STEP ARGUMENTS...
//
// The two maps between a scan and the normalised frame of its lattice: the scan resampled into
// the frame, and the frame's grid lines carried back to the scan.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "gridfile.h"
#include "gridwarp.h"
#include "imageread.h"
#include "lattice.h"
#include "pgm.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // an input cannot be read or is malformed
constexpr int statustoolarge = 3;     // an image or the frame cannot be held
constexpr int statuswritefailed = 4;  // an output cannot be created or written completely
constexpr int statusnoanswer = 5;     // a line carried back with no position

const cli::program description = {
    "gridwarp",
    "STEP ARGUMENTS...",
    {{"resample [--channel C] SCAN LATTICE OUTPUT",
      "SCAN resampled into LATTICE's normalised frame (C: the channel of a colour scan)"},
     {"back LATTICE GRID", "the frame's GRID mapped back to the scan"},
     {"-", "as a file name: standard input, or standard output for resample's OUTPUT"}},
    statustoolarge,
    statuswritefailed,
};

int fail(int status, const std::string& reason) {
  cli::complain("%s", reason.c_str());
  return status;
}

bool loadframe(const char* path, lattice& grid, normalframe& frame, int& status) {
  std::string why;
  const frameread read = readframe(path, grid, frame, why);
  if (read == frameread::ok) return true;
  status = fail(read == frameread::toolarge ? statustoolarge : statusbadinput, why);
  return false;
}

int resamplestep(const char* scanpath, const char* latticepath, const char* output,
                 colourpick channel) {
  lattice grid;
  normalframe frame;
  int status = statusok;
  if (!loadframe(latticepath, grid, frame, status)) return status;
  imagefile scan;
  const scanread loaded = readscan(scanpath, scan, channel);
  if (loaded.status != imageload::ok) {
    return fail(loaded.status == imageload::toolarge ? statustoolarge : statusbadinput,
                loaded.problem);
  }
  if (scan.rows != grid.rows || scan.columns != grid.columns)
    return fail(statusbadinput, std::string(scanpath) + " is " + std::to_string(scan.rows) + "x" +
                                    std::to_string(scan.columns) + ", the lattice is of " +
                                    std::to_string(grid.rows) + "x" + std::to_string(grid.columns));
  const std::int32_t background = gridwarp::backgroundlevel(scan.pixels.get(), scan.size());
  // Every value of the frame lies within the scan's values, so the scan's maximum grey level
  // holds for it: the rows go out as they are made, and a reader of a pipe takes them meanwhile.
  const std::int32_t maxgrey = pgmmaxgrey(scan.view(), scan.rows, scan.columns);
  textout out = createoutput(output);
  if (out.isopen()) {
    writepgmheader(out, frame.columns, frame.rows, maxgrey);
    const gridwarp::resampler sample(scan.pixels.get(), scan.rows, scan.columns, frame, background);
    std::vector<std::int32_t> row(static_cast<std::size_t>(frame.columns));
    for (std::int32_t r = 0; r < frame.rows; ++r) {
      sample.row(r, row.data());
      writepgmrow(out, row.data(), frame.columns);
    }
  }
  return cli::finishfile(out, output) ? statusok : statuswritefailed;
}

int backstep(const char* latticepath, const char* gridpath) {
  lattice grid;
  normalframe frame;
  int status = statusok;
  if (!loadframe(latticepath, grid, frame, status)) return status;
  std::vector<gridline> lines;
  std::string why;
  if (!readgridfile(gridpath, gridothers::malformed, lines, why)) return fail(statusbadinput, why);
  textout out(1);
  for (const gridline& line : lines) {
    auto inscan = gridwarp::lineinscan(line, frame, grid.rows, grid.columns);
    if (inscan)
      writegridline(out, *inscan);
    else
      status = fail(statusnoanswer, std::string("a line of ") + gridpath +
                                        " does not cross the middle of the scan");
  }
  return cli::finishoutput(out) ? status : statuswritefailed;
}

int run(int argc, char** argv) {
  std::string_view step = argc > 1 ? argv[1] : "";
  if (step == "--help") return cli::help();
  if (step == "resample" && argc == 5)
    return resamplestep(argv[2], argv[3], argv[4], colourpick::none);
  colourpick channel = colourpick::none;
  if (step == "resample" && argc == 7 && std::strcmp(argv[2], "--channel") == 0) {
    if (!parsecolourpick(argv[3], channel)) {
      return fail(statususage, "--channel takes red, green, blue or luma");
    }
    return resamplestep(argv[4], argv[5], argv[6], channel);
  }
  if (step == "back" && argc == 4) return backstep(argv[2], argv[3]);
  cli::complain("no such step or wrong number of arguments");
  cli::usage();
  return statususage;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
