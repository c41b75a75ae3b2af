// sizelimits REPORT [LATTICE]
//
// spotbox's two size limits, "%f %f" on one line, from the mean and deviation on the first line
// of sizefit's REPORT; with LATTICE, held to the sizes its spots have in its normalised frame.

#include <string>

#include "cli.h"
#include "lattice.h"
#include "sizelimits.h"
#include "sizereport.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // the report cannot be read or is malformed
constexpr int statusnomemory = 3;     // the report cannot be held
constexpr int statuswritefailed = 4;  // standard output cannot be written completely
constexpr int decimals = 6;           // "%f", as spotbox reads its limits

const cli::program description = {
    "sizelimits",
    "REPORT [LATTICE]",
    {{"REPORT", "sizefit's size report; - reads standard input"},
     {"LATTICE", "the lattice file whose normalised frame the report's spots were found in"}},
    statusnomemory,
    statuswritefailed,
};

int run(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    cli::usage();
    return statususage;
  }
  std::string report, why;
  if (!readtextfile(argv[1], report, why)) {
    cli::complain("%s", why.c_str());
    return statusbadinput;
  }
  sizesummary summary;
  if (!readsizesummary(report, summary)) {
    cli::complain("%s does not start with a mean and a deviation", argv[1]);
    return statusbadinput;
  }
  sizelimits::limits limits = sizelimits::limitsfrom(summary.mean, summary.deviation);
  if (argc == 3) {
    lattice grid;
    normalframe frame;
    if (readframe(argv[2], grid, frame, why) != frameread::ok) {
      cli::complain("%s", why.c_str());
      return statusbadinput;
    }
    limits = sizelimits::within(limits, sizelimits::spotsizes(frame.spotheight, frame.spotwidth));
  }
  textout out(1);
  out.putf(limits.low, decimals);
  out.put(' ');
  out.putf(limits.high, decimals);
  out.put('\n');
  return cli::finishoutput(out) ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
