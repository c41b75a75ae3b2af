// blockcut STEP ARGUMENTS...
//
// The two maps between a scan printed as blocks and its blocks' crops: every block's crop with
// its lattice, so that the chain runs on each block alone, and the chain's lines of the crops
// carried back into the scan, each with its block.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "blockcut.h"
#include "blocklist.h"
#include "cli.h"
#include "gridfile.h"
#include "imageread.h"
#include "lattice.h"
#include "pgm.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // an input cannot be read or is malformed
constexpr int statustoolarge = 3;     // the scan cannot be held
constexpr int statuswritefailed = 4;  // an output cannot be created or written completely
constexpr int statusnoanswer = 5;     // a line carried back with no position

const cli::program description = {
    "blockcut",
    "STEP ARGUMENTS...",
    {{"cut [--channel C] [--name NAME] SCAN LIST FOLDER",
      "each block N of LIST: FOLDER/N/crop.pgm, its crop of SCAN with only its own cells, and "
      "FOLDER/N/lattice.txt, its lattice there (C: the channel of a colour scan; NAME: the "
      "scan's name in messages)"},
     {"join LIST FOLDER GRID",
      "the lines of every FOLDER/N/GRID carried into the scan, with "
      "their block; a line beyond the block's outer spot rows or columns is left out"},
     {"-", "as a file name: standard input"}},
    statustoolarge,
    statuswritefailed,
};

// Prints through "%s", so that a percent sign in a path is not taken for a format. Handing the
// status back lets a caller report and return in one statement.
int fail(int status, const std::string& reason) {
  cli::complain("%s", reason.c_str());
  return status;
}

// Both steps build their paths here, so join looks where cut wrote: folder "out" and block 3 give
// "out/3".
std::string folderof(const char* folder, const blockcrop& b) {
  return std::string(folder) + "/" + std::to_string(b.number);
}

// `put` runs only on a file that opened, but finishfile is asked in either case, so its answer
// covers a failed open as well as a failed write.
template <typename F>
bool writefile(const std::string& path, F put) {
  textout out = textout::create(path.c_str());
  if (out.isopen()) put(out);
  return cli::finishfile(out, path.c_str());
}

// How cut reads the scan.
struct cutting {
  colourpick channel = colourpick::none;
  const char* name = nullptr;  // what messages call the scan, when not its path
};

// The list comes first because its rows and columns are what the scan is read against: crop
// indexes the scan by a block's offsets without checking them.
int cutstep(const char* scanpath, const char* listpath, const char* folder, const cutting& how) {
  blocklist list;
  std::string why;
  if (!readblocklist(listpath, list, why)) return fail(statusbadinput, why);
  imagefile scan;
  const scanread loaded = readscanofsize(scanpath, scan, how.channel, list.rows, list.columns,
                                         "the block list", how.name);
  if (loaded.status != imageload::ok) {
    return fail(loaded.status == imageload::toolarge ? statustoolarge : statusbadinput,
                loaded.problem);
  }
  // Taken over the whole scan and written in each crop's header, so that grey levels mean the same
  // in every block.
  const std::int32_t maxgrey = pgmmaxgrey(scan.view(), scan.rows, scan.columns);
  for (const blockcrop& b : list.blocks) {
    const std::string place = folderof(folder, b);
    // A folder left by an earlier run is accepted and its files are written anew. mkdir makes only
    // the last part of the path, so FOLDER itself must exist.
    if (::mkdir(place.c_str(), 0777) != 0 && errno != EEXIST)
      return fail(statuswritefailed, "cannot create " + place + ": " + std::strerror(errno));
    const std::vector<std::int32_t> pixels = blockcut::crop(scan.pixels.get(), scan.columns, b);
    // The lattice is written only once the crop is complete. A failure ends the step, and the
    // folders of earlier blocks stay.
    const bool written =
        writefile(place + "/crop.pgm",
                  [&](textout& out) {
                    writepgmheader(out, b.grid.columns, b.grid.rows, maxgrey);
                    for (std::int32_t r = 0; r < b.grid.rows; ++r) {
                      writepgmrow(out,
                                  pixels.data() + static_cast<std::size_t>(r) *
                                                      static_cast<std::size_t>(b.grid.columns),
                                  b.grid.columns);
                    }
                  }) &&
        writefile(place + "/lattice.txt", [&](textout& out) { writelattice(out, b.grid); });
    if (!written) return statuswritefailed;
  }
  return statusok;
}

// A grid file that cannot be read ends the step, while a line that cannot be placed only marks the
// status and the remaining lines are still carried over.
int joinstep(const char* listpath, const char* folder, const char* name) {
  blocklist list;
  std::string why;
  if (!readblocklist(listpath, list, why)) return fail(statusbadinput, why);
  int status = statusok;
  textout out(1);
  for (const blockcrop& b : list.blocks) {
    const std::string path = folderof(folder, b) + "/" + name;
    std::vector<gridline> lines;
    if (!readgridfile(path.c_str(), gridothers::malformed, lines, why))
      return fail(statusbadinput, why);
    for (const gridline& line : lines) {
      // Tested in the block's own lattice, before the line is moved. With 10 spot rows an h line
      // at 4.50 is kept, while one at -0.30 or at exactly 9 is left out. Leaving it out does not
      // change the status.
      if (!blockcut::withinblock(line, b)) {
        cli::complain(
            "block %d: the %c line of %s at spot %s %.2f lies beyond the block's spots: "
            "left out",
            b.number, familyletter(line.family), path.c_str(),
            line.family == linefamily::horizontal ? "row" : "column", blockcut::spotplace(line, b));
        continue;
      }
      if (const auto placed = blockcut::inscan(line, b, list))
        writegridline(out, *placed);
      else
        status =
            fail(statusnoanswer, "a line of " + path + " does not cross the middle of the scan");
    }
  }
  // A failed write outranks a line without a position, since the output is then incomplete.
  return cli::finishoutput(out) ? status : statuswritefailed;
}

// cut's options before its three operands, argv[2] onwards.
int cutoptions(int argc, char** argv) {
  cutting how;
  int n = 2;
  // Options go in pairs, and n + 1 < argc makes sure that the value exists. The first word that is
  // neither option starts the operands: in "cut --channel red S L F" argc is 7 and n stops at 4,
  // which leaves three.
  for (; n + 1 < argc; n += 2) {
    if (std::strcmp(argv[n], "--channel") == 0) {
      if (!parsecolourpick(argv[n + 1], how.channel))
        return fail(statususage, "--channel takes red, green, blue or luma");
    } else if (std::strcmp(argv[n], "--name") == 0) {
      how.name = argv[n + 1];
    } else {
      break;
    }
  }
  // A misspelt option ends the loop too and is caught by this count: "cut --chanel red S L F"
  // leaves five words.
  if (argc - n != 3) {
    cli::nosuchstep();
    return statususage;
  }
  return cutstep(argv[n], argv[n + 1], argv[n + 2], how);
}

int run(int argc, char** argv) {
  // Without arguments the step is empty, matches nothing and ends as a usage error.
  const std::string_view step = argc > 1 ? argv[1] : "";
  if (step == "--help") return cli::help();
  if (step == "cut") return cutoptions(argc, argv);
  // join has no options, so its count is checked here; cut's is checked after its options.
  if (step == "join" && argc == 5) return joinstep(argv[2], argv[3], argv[4]);
  cli::nosuchstep();
  return statususage;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
