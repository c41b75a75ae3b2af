// gridcompare [--grid-name NAME] [--reference-name NAME] [--report REPORT] [--summary ROW]
//             [--row-periods PERIODS] [--column-periods PERIODS] [--curves CURVES]
//             LATTICE GRID REFERENCE [WARNINGS]
//
// How the lines of grid file GRID lie against those of grid file REFERENCE in the scan of
// LATTICE: a warning for each line of one that the other lacks, and a summary, on the error
// stream; the warnings also into WARNINGS, one per line, empty when the lines agree, so that a
// caller learns whether they do without reading messages. Warnings are no failure. REFERENCE's
// report (gridfit's grid.json) and summary row, when given, get the comparison too: the report a
// member "comparison", the row's count of warnings these warnings more; each is rewritten whole.
// pitchfold's periods, when given, are checked against those of the lattice's normalised frame,
// where pitchfold folded the scan: a period too far from the frame's is one warning more.
// REFERENCE's curves (gridfit's curves.txt), when given, stand for its lines of a warped lattice.

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "curvefile.h"
#include "fitsummary.h"
#include "gridfile.h"
#include "jsontext.h"
#include "lattice.h"
#include "linecompare.h"
#include "periods.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // an input cannot be read or is malformed
constexpr int statusnomemory = 3;     // the inputs cannot be held
constexpr int statuswritefailed = 4;  // the warnings, report or row cannot be written completely

// How far pitchfold's period may lie from the frame's, as a fraction of it. pitchfold weighs each
// candidate period by its whole pixels, which leans it towards a whole number (16 for a frame of
// 16.03, 32 for one of 31.91); a lattice period off by more than 1 % is no such lean, and would
// put the spots a whole period off within a hundred periods.
constexpr double periodagreement = 0.01;

const cli::program description = {
    "gridcompare",
    "[--grid-name NAME] [--reference-name NAME] [--report REPORT] [--summary ROW] [--row-periods "
    "PERIODS] [--column-periods PERIODS] [--curves CURVES] LATTICE GRID REFERENCE [WARNINGS]",
    {{"LATTICE", "the lattice file of the scan, for its size"},
     {"GRID", "the grid file whose lines are matched"},
     {"REFERENCE", "the grid file they are matched to (a spotgen truth file too)"},
     {"WARNINGS", "a file for the warnings, one per line"},
     {"--grid-name NAME", "GRID's name in the warnings (default: its file name)"},
     {"--reference-name NAME", "REFERENCE's name in the warnings (default: its file name)"},
     {"--report REPORT", "REFERENCE's report (grid.json): the comparison added to it"},
     {"--summary ROW", "REFERENCE's summary row: the warnings added to its count"},
     {"--row-periods PERIODS",
      "pitchfold's output on the normalised frame: its row period checked against the frame's"},
     {"--column-periods PERIODS", "the same for the column period"},
     {"--curves CURVES",
      "REFERENCE's curves (gridfit --curves): its lines compared as they bow, where it has one"},
     {"-", "as a file name: standard input"}},
    statusnomemory,
    statuswritefailed,
};

struct arguments {
  std::string gridname, referencename;
  const char* report = nullptr;  // none: no report gets the comparison
  const char* summary = nullptr;
  const char* rowperiods = nullptr;  // none: the period not checked
  const char* columnperiods = nullptr;
  const char* curves = nullptr;  // none: the reference's lines are straight
  const char* lattice = nullptr;
  const char* grid = nullptr;
  const char* reference = nullptr;
  const char* warnings = nullptr;  // none: the warnings only go to the error stream
};

// False, having said why, when the command line is wrong.
bool parsearguments(int argc, char** argv, arguments& a) {
  enum { gridname = 1, referencename, report, summary, rowperiods, columnperiods, curves };
  const option options[] = {{"grid-name", required_argument, nullptr, gridname},
                            {"reference-name", required_argument, nullptr, referencename},
                            {"report", required_argument, nullptr, report},
                            {"summary", required_argument, nullptr, summary},
                            {"row-periods", required_argument, nullptr, rowperiods},
                            {"column-periods", required_argument, nullptr, columnperiods},
                            {"curves", required_argument, nullptr, curves},
                            {nullptr, 0, nullptr, 0}};
  opterr = 0;
  bool named[2] = {false, false};
  for (int o; (o = getopt_long(argc, argv, ":", options, nullptr)) != -1;) {
    if (o == ':') {
      const bool file = optopt == report || optopt == summary || optopt == rowperiods ||
                        optopt == columnperiods || optopt == curves;
      cli::complain("%s needs a %s", argv[optind - 1], file ? "FILE" : "NAME");
      return false;
    }
    if (o == '?') {
      if (optopt != 0)
        cli::complain("unknown option '-%c'", optopt);
      else
        cli::complain("unknown option '%s'", argv[optind - 1]);
      return false;
    }
    if (o == report) {
      a.report = optarg;
    } else if (o == summary) {
      a.summary = optarg;
    } else if (o == curves) {
      a.curves = optarg;
    } else if (o == rowperiods || o == columnperiods) {
      (o == rowperiods ? a.rowperiods : a.columnperiods) = optarg;
    } else {
      (o == gridname ? a.gridname : a.referencename) = optarg;
      named[o - gridname] = true;
    }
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

// A warning into `result` when pitchfold's `axis` period in the file `path` lies too far from
// the frame's `expected`. False with `why` when the file cannot be read or is malformed.
bool checkperiod(const char* path, const char* axis, double expected, comparison& result,
                 std::string& why) {
  if (path == nullptr) return true;
  std::string text;
  if (!readtextfile(path, text, why)) return false;
  const periodsread read = readperiods(text);
  if (!read.problem.empty()) {
    why = std::string(path) + ": " + read.problem;
    return false;
  }
  const bool rows = axis[0] == 'r';
  const double found = rows ? read.values.rowperiod : read.values.columnperiod;
  if (std::fabs(found - expected) <= periodagreement * expected) return true;
  char line[256];
  std::snprintf(line, sizeof line,
                "pitchfold's %s period %f is %f px from the lattice's %f, more than 1 %%", axis,
                found, std::fabs(found - expected), expected);
  result.warnings.push_back({line, NAN, NAN});
  return true;
}

// The curves of the file `path` into `curves`, none when there is no file. False with `why` when
// it cannot be read or is malformed.
bool readcurvesfile(const char* path, std::vector<gridcurve>& curves, std::string& why) {
  if (path == nullptr) return true;
  std::string text;
  if (!readtextfile(path, text, why)) return false;
  curvesread read = readcurves(text);
  if (!read.problem.empty()) {
    why = std::string(path) + ": " + read.problem;
    return false;
  }
  curves = std::move(read.curves);
  return true;
}

// The report member of a comparison of `lines` lines of the grid named `name`.
std::string comparisonmember(const comparison& result, std::size_t lines, const std::string& name) {
  std::string member = "{\"with\": " + jsonstring(name) + ", \"lines\": " + std::to_string(lines) +
                       ", \"agreeing\": " + std::to_string(result.agreeing) + ", \"warnings\": [";
  for (std::size_t n = 0; n < result.warnings.size(); ++n) {
    member += (n == 0 ? "" : ", ") + jsonstring(result.warnings[n].text);
  }
  return member + "]}";
}

// The report and the summary row of `a`, when given, with the comparison in them; both are read
// before either is written, so that a malformed one changes neither. False with `why` when one
// cannot be read or is malformed.
bool addcomparison(const arguments& a, const comparison& result, std::size_t lines,
                   std::string& report, fitsummary& summary, std::string& why) {
  if (a.report != nullptr) {
    if (!readtextfile(a.report, report, why)) return false;
    if (!addmember(report, "comparison", comparisonmember(result, lines, a.gridname), why)) {
      why = std::string(a.report) + ": " + why;
      return false;
    }
  }
  if (a.summary != nullptr) {
    std::string row;
    if (!readtextfile(a.summary, row, why)) return false;
    if (!parsefitsummary(row, summary, why)) {
      why = std::string(a.summary) + ": " + why;
      return false;
    }
    summary.warnings += static_cast<std::int64_t>(result.warnings.size());
  }
  return true;
}

// Writes the report and the row of addcomparison, those given; false, having said why, when one
// cannot be written whole.
bool writecomparison(const arguments& a, const std::string& report, const fitsummary& summary) {
  if (a.report != nullptr) {
    textout out = textout::create(a.report);
    if (out.isopen()) out.put(report);
    if (!cli::finishfile(out, a.report)) return false;
  }
  if (a.summary == nullptr) return true;
  textout out = textout::create(a.summary);
  if (out.isopen()) writefitsummary(out, summary);
  return cli::finishfile(out, a.summary);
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
  std::vector<gridcurve> curves;
  if (!readcurvesfile(a.curves, curves, why)) {
    cli::complain("%s", why.c_str());
    return statusbadinput;
  }
  comparison result =
      compare(lines, reference, grid.rows, grid.columns, {a.gridname, a.referencename}, curves);
  if (a.rowperiods != nullptr || a.columnperiods != nullptr) {
    normalframe frame;
    if (readframe(a.lattice, grid, frame, why) != frameread::ok) {
      cli::complain("%s", why.c_str());
      return statusbadinput;
    }
    const plotargs periods = latticeplotargs(frame);
    if (!checkperiod(a.rowperiods, "row", periods.rowperiod, result, why) ||
        !checkperiod(a.columnperiods, "column", periods.columnperiod, result, why)) {
      cli::complain("%s", why.c_str());
      return statusbadinput;
    }
  }
  for (const linewarning& warning : result.warnings)
    cli::complain("warning: %s", warning.text.c_str());
  cli::complain("%zu of %zu lines of %s within %g px of a line of %s, %zu warnings",
                result.agreeing, lines.size(), a.gridname.c_str(), agreement,
                a.referencename.c_str(), result.warnings.size());
  std::string report;
  fitsummary summary;
  if (!addcomparison(a, result, lines.size(), report, summary, why)) {
    cli::complain("%s", why.c_str());
    return statusbadinput;
  }
  if (!writecomparison(a, report, summary)) return statuswritefailed;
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
