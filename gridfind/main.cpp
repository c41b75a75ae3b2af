// gridfind [OPTION]... [--] [IMAGE [OUTDIR]]
// gridfind [OPTION]... --batch ROOT SCAN|FOLDER...
//
// Finds the grid lines between the rows and columns of spots of a scan and writes them to
// OUTDIR/grid.txt, with the spot table, a report and a picture: gridfit's robust lattice fit,
// and the toolkit's own chain run on the scan in the lattice's frame as the reference.

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "batch.h"
#include "chain.h"
#include "cli.h"
#include "findgrid.h"
#include "options.h"
#include "processes.h"
#include "summary.h"

namespace {

constexpr int statusok = 0;
constexpr int statusfailed = 1;  // no credible grid, a failed step, a scan that cannot be read
constexpr int statususage = 2;   // a wrong command line

// The last entry has an empty name: it carries the closing note on the order of options and the
// exit statuses, which run() and findgrid must keep to.
const cli::program gridfindprogram = {
    "gridfind",
    "[OPTION]... [--] [IMAGE [OUTDIR]]\n       gridfind [OPTION]... --batch ROOT SCAN|FOLDER...",
    {{"IMAGE",
      "PNM/PAM (plain or binary), PNG, TIFF or JPEG, 8 or 16 bits, read as they are; - reads "
      "standard input; without it a sample that spotgen makes"},
     {"OUTDIR",
      "the results (default gridfind-out): grid.txt, grid.json, spots.tsv, "
      "grid-svm.txt, grid.png, sizes.png and the programs' logs"},
     {"-p, --period P[,Q]",
      "expected row period P and column period Q, in pixels; spots that "
      "contradict it are an error"},
     {"-j, --jobs N",
      "run the blocks of a scan printed as blocks, or the scans of a batch, N at a "
      "time (1 to 4096, default: one per processor)"},
     {"-q, --quiet", "say nothing but failures"},
     {"-v, --verbose", "say every program call as it is made"},
     {"--keep", "keep every intermediate file in OUTDIR/work, of a failed run too"},
     {"--threshold T", "spot pixels are those at or above T (default: Otsu's threshold)"},
     {"--invert", "dark spots on a light background"},
     {"--channel C", "the channel of a colour scan: red, green, blue or luma"},
     {"--with FILE",
      "a further channel of the slide (a scan of the same size), again for each one: every "
      "channel (every page of a TIFF too) is measured on the one grid, in columns named after "
      "its file"},
     {"--gridon N",
      "the channel the grid is found on, counting every page of the scan, then of each --with, "
      "from 1 (default: the channels' sum)"},
     {"--times FILE",
      "append \"step<TAB>wall<TAB>cpu\" seconds to FILE for every step, and "
      "\"total\""},
     {"--steps", "print the program calls of the run, one a line, ready for a shell; run none"},
     {"--batch ROOT",
      "find the grid of every SCAN (or every image in FOLDER) into ROOT/NAME, "
      "skipping those done; ROOT/summary.tsv has a row per scan"},
     {"--row FILE", "also write this scan's row of the summary to FILE (a workflow's job)"},
     {"--summary FILE", "write the summary of the row files given as operands to FILE"},
     {"",
      "options go anywhere before --, long ones take their value after = too; exit status "
      "0 a grid, 1 no credible grid or a failure, 2 a wrong command line"}},
    statusfailed,
    statusfailed,
    true,
};

// Where the programs are: beside gridfind's own file, a symbolic link to it followed.
gridfind::installation installed() {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the length it returns.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string bin = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : "";
  // Cuts off the program's name: /opt/x/bin/gridfind gives /opt/x/bin. When readlink failed, bin
  // is empty, rfind finds no slash and bin stays empty.
  bin = bin.substr(0, bin.rfind('/'));
  std::string sizeplot = bin + "/../share/spotgrid/sizes.gp";
  char real[PATH_MAX];
  // Resolves the "..": /opt/x/bin/../share/spotgrid/sizes.gp becomes
  // /opt/x/share/spotgrid/sizes.gp when no links are involved. realpath fails when the file does
  // not exist, and then the unresolved path is kept.
  if (::realpath(sizeplot.c_str(), real) != nullptr) sizeplot = real;
  return {bin, sizeplot};
}

// Turns the parsed command line into one job and its exit status: a batch, a summary, a printed
// list of calls or a single scan. The order of the branches decides which one runs when the
// options ask for several, so moving a branch changes what such a command line does.
int run(int argc, char** argv) {
  processes::catchstops();
  const gridfind::commandline c = gridfind::parse(argc, argv);
  const gridfind::options& o = c.o;
  switch (c.what) {
    case gridfind::parsed::help:
      return cli::help();
    case gridfind::parsed::version:
      return cli::showversion();
    // A command line of the wrong shape gets the pointer to --help as well; a refused value below
    // gets its message alone, since that already says what the option takes. Both end with status
    // 2.
    case gridfind::parsed::usage:
      gridfind::say(c.message);
      std::fputs("Try 'gridfind --help' for more information.\n", stderr);
      return statususage;
    case gridfind::parsed::refused:
      gridfind::say(c.message);
      return statususage;
    case gridfind::parsed::run:
      break;
  }
  // The talk level is set before any job starts, so that it holds for all of them. parse() has
  // refused -q together with -v, so at most one of these two lines acts.
  if (o.quiet) gridfind::settalk(gridfind::talk::quiet);
  if (o.verbose) gridfind::settalk(gridfind::talk::verbose);
  const gridfind::installation at = installed();
  // A batch is taken before --summary and --steps are looked at here; batchrun gets the whole of
  // the options and sees them there.
  if (!o.batch.empty()) {
    const int status = gridfind::batchrun(o, at);
    processes::endifstopped();
    return status;
  }
  // Here the operands are row files, not an image and a folder, which is why this branch comes
  // before they are read as such.
  if (!o.summary.empty()) {
    if (gridfind::writewhole(o.summary, gridfind::summary(o.operands))) return statusok;
    gridfind::say("cannot write " + o.summary);
    return statusfailed;
  }
  // An empty name stands for the sample that spotgen makes, so no operand at all is a valid call.
  const std::string image = o.operands.empty() ? "" : o.operands[0];
  const std::string out = o.operands.size() < 2 ? "gridfind-out" : o.operands[1];
  // Leaves before findgrid is called, so the calls are printed and none of the chain is run from
  // here.
  if (o.steps) return gridfind::printsteps(o, at, image, out);
  const int status = gridfind::findgrid(o, at, image, out);
  processes::endifstopped();
  return status;
}

}  // namespace

// run() goes through guardedmain together with the program's description, from which the help text
// above is served.
int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, gridfindprogram, run);
}
