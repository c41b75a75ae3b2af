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

#include "binarypgm.h"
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
    {{"resample [--channel C] [--binary] [--name NAME] SCAN LATTICE OUTPUT",
      "SCAN resampled into LATTICE's normalised frame (C: the channel of a colour scan), a "
      "plain PGM, or binary (P5) with --binary when the scan's values lie within 0 to 65535 "
      "(NAME: the scan's name in messages)"},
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

// How resample writes its frame.
struct resampling {
  colourpick channel = colourpick::none;
  bool binary = false;         // a binary PGM when the scan's values fit one
  const char* name = nullptr;  // what messages call the scan, when not its path
};

int resamplestep(const char* scanpath, const char* latticepath, const char* output,
                 const resampling& how) {
  lattice grid;
  normalframe frame;
  int status = statusok;
  if (!loadframe(latticepath, grid, frame, status)) return status;
  imagefile scan;
  const scanread loaded =
      readscanofsize(scanpath, scan, how.channel, grid.rows, grid.columns, "the lattice", how.name);
  if (loaded.status != imageload::ok) {
    return fail(loaded.status == imageload::toolarge ? statustoolarge : statusbadinput,
                loaded.problem);
  }
  const std::int32_t background = gridwarp::backgroundlevel(scan.pixels.get(), scan.size());
  // Every value of the frame lies within the scan's values, so the scan's maximum grey level
  // holds for it, and so does the binary form when it holds the scan: the rows go out as they
  // are made, and a reader of a pipe takes them meanwhile.
  const std::int32_t maxgrey = pgmmaxgrey(scan.view(), scan.rows, scan.columns);
  const bool binary = how.binary && binaryholds(scan.view(), scan.rows, scan.columns);
  textout out = createoutput(output);
  if (out.isopen()) {
    if (binary)
      writebinaryheader(out, frame.columns, frame.rows, maxgrey);
    else
      writepgmheader(out, frame.columns, frame.rows, maxgrey);
    const gridwarp::resampler sample(scan.pixels.get(), scan.rows, scan.columns, frame, background);
    std::vector<std::int32_t> row(static_cast<std::size_t>(frame.columns));
    for (std::int32_t r = 0; r < frame.rows; ++r) {
      sample.row(r, row.data());
      if (binary)
        writebinaryrow(out, row.data(), frame.columns, maxgrey);
      else
        writepgmrow(out, row.data(), frame.columns);
    }
  }
  return cli::finishfile(out, output) ? statusok : statuswritefailed;
}

// resample's options before its three operands, argv[first] onwards.
int resampleoptions(int argc, char** argv) {
  resampling how;
  int n = 2;
  for (; n < argc && argv[n][0] == '-' && argv[n][1] == '-'; ++n) {
    if (std::strcmp(argv[n], "--binary") == 0) {
      how.binary = true;
    } else if (std::strcmp(argv[n], "--channel") == 0 && n + 1 < argc) {
      if (!parsecolourpick(argv[++n], how.channel)) {
        return fail(statususage, "--channel takes red, green, blue or luma");
      }
    } else if (std::strcmp(argv[n], "--name") == 0 && n + 1 < argc) {
      how.name = argv[++n];
    } else {
      break;
    }
  }
  if (argc - n != 3) {
    cli::nosuchstep();
    return statususage;
  }
  return resamplestep(argv[n], argv[n + 1], argv[n + 2], how);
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
  if (step == "resample") return resampleoptions(argc, argv);
  if (step == "back" && argc == 4) return backstep(argv[2], argv[3]);
  cli::nosuchstep();
  return statususage;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
