// gridcompare [--grid-name NAME] [--reference-name NAME] LATTICE GRID REFERENCE [WARNINGS]
//
// How the lines of grid file GRID lie against those of grid file REFERENCE in the scan of
// LATTICE: a warning for each line of one that the other lacks, and a summary, on the error
// stream; the warnings also into WARNINGS, one per line, empty when the lines agree, so that a
// caller learns whether they do without reading messages. Warnings are no failure.

#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "gridfile.h"
#include "lattice.h"
#include "linecompare.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // an input cannot be read or is malformed
constexpr int statusnomemory = 3;     // the inputs cannot be held
constexpr int statuswritefailed = 4;  // the warnings cannot be written completely

const cli::program description = {
    "gridcompare",
    "[--grid-name NAME] [--reference-name NAME] LATTICE GRID REFERENCE [WARNINGS]",
    {{"LATTICE", "the lattice file of the scan, for its size"},
     {"GRID", "the grid file whose lines are matched"},
     {"REFERENCE", "the grid file they are matched to (a spotgen truth file too)"},
     {"WARNINGS", "a file for the warnings, one per line"},
     {"--grid-name NAME", "GRID's name in the warnings (default: its file name)"},
     {"--reference-name NAME", "REFERENCE's name in the warnings (default: its file name)"},
     {"-", "as a file name: standard input"}},
    statusnomemory,
    statuswritefailed,
};

struct arguments {
  std::string gridname, referencename;
  const char* lattice = nullptr;
  const char* grid = nullptr;
  const char* reference = nullptr;
  const char* warnings = nullptr;  // none: the warnings only go to the error stream
};

// False, having said why, when the command line is wrong.
bool parsearguments(int argc, char** argv, arguments& a) {
  enum { gridname = 1, referencename };
  const option options[] = {{"grid-name", required_argument, nullptr, gridname},
                            {"reference-name", required_argument, nullptr, referencename},
                            {nullptr, 0, nullptr, 0}};
  opterr = 0;
  bool named[2] = {false, false};
  for (int o; (o = getopt_long(argc, argv, ":", options, nullptr)) != -1;) {
    if (o == ':') {
      cli::complain("%s needs a NAME", argv[optind - 1]);
      return false;
    }
    if (o == '?') {
      if (optopt != 0)
        cli::complain("unknown option '-%c'", optopt);
      else
        cli::complain("unknown option '%s'", argv[optind - 1]);
      return false;
    }
    (o == gridname ? a.gridname : a.referencename) = optarg;
    named[o - gridname] = true;
  }
  const int operands = argc - optind;
  if (operands != 3 && operands != 4) {
    cli::complain("three or four files: LATTICE GRID REFERENCE [WARNINGS]");
    return false;
  }
  a.lattice = argv[optind];
  a.grid = argv[optind + 1];
  a.reference = argv[optind + 2];
  if (operands == 4) a.warnings = argv[optind + 3];
  if (!named[0]) a.gridname = a.grid;
  if (!named[1]) a.referencename = a.reference;
  return true;
}

int run(int argc, char** argv) {
  arguments a;
  if (!parsearguments(argc, argv, a)) {
    cli::usage();
    return statususage;
  }
  lattice grid;
  std::vector<gridline> lines, reference;
  std::string why;
  // The reference may also be a spotgen truth file, whose grid lines follow named values.
  if (!readlattice(a.lattice, grid, why) ||
      !readgridfile(a.grid, gridothers::malformed, lines, why) ||
      !readgridfile(a.reference, gridothers::skipped, reference, why)) {
    cli::complain("%s", why.c_str());
    return statusbadinput;
  }
  const comparison result =
      compare(lines, reference, grid.rows, grid.columns, {a.gridname, a.referencename});
  for (const linewarning& warning : result.warnings)
    cli::complain("warning: %s", warning.text.c_str());
  cli::complain("%zu of %zu lines of %s within %g px of a line of %s, %zu warnings",
                result.agreeing, lines.size(), a.gridname.c_str(), agreement,
                a.referencename.c_str(), result.warnings.size());
  if (a.warnings == nullptr) return statusok;
  textout out = textout::create(a.warnings);
  if (out.isopen()) {
    for (const linewarning& warning : result.warnings) {
      out.put(warning.text);
      out.put('\n');
    }
  }
  return cli::finishfile(out, a.warnings) ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
