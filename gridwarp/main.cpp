// gridwarp STEP ARGUMENTS...
//
// The steps that run the chain in the normalised frame of a scan's lattice and bring its lines
// back; see the description below.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli.h"
#include "gridfile.h"
#include "gridwarp.h"
#include "imageread.h"
#include "lattice.h"
#include "pgm.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // an input cannot be read or is malformed
constexpr int statustoolarge = 3;     // an image or the frame cannot be held
constexpr int statuswritefailed = 4;  // an output cannot be created or written completely
constexpr int statusnoanswer = 5;     // a line with no position

const cli::program description = {
    "gridwarp",
    "STEP ARGUMENTS...",
    {{"resample [--channel C] SCAN LATTICE OUTPUT",
      "SCAN resampled into LATTICE's normalised frame (C: the channel of a colour scan)"},
     {"plotargs LATTICE", "latticeplot's arguments for the frame"},
     {"sizelimits REPORT", "spotbox's size limits from sizefit's REPORT"},
     {"gridline h|v ROWS COLUMNS EQUATION", "the grid line of boundeq's EQUATION"},
     {"back LATTICE GRID", "the frame's GRID mapped back to the scan"},
     {"compare LATTICE GRID REFERENCE [WARNINGS]",
      "how many lines of GRID lie near REFERENCE's; the warnings also into WARNINGS"},
     {"-", "as a file name: standard input, or standard output for resample's OUTPUT"}},
    statustoolarge,
    statuswritefailed,
};

int fail(int status, const std::string& reason) {
  cli::complain("%s", reason.c_str());
  return status;
}

bool loadlattice(const char* path, lattice& grid, std::string& why) {
  if (readlattice(path, grid, why)) return true;
  if (why.rfind("cannot read ", 0) != 0) why = std::string(path) + ": " + why;
  return false;
}

bool loadframe(const char* path, lattice& grid, normalframe& frame, int& status) {
  std::string why;
  if (!loadlattice(path, grid, why)) {
    status = fail(statusbadinput, why);
    return false;
  }
  if (!normalise(grid, frame)) {
    status = fail(statustoolarge, std::string("the normalised frame of ") + path +
                                      " would not fit in 2147483646 pixels");
    return false;
  }
  return true;
}

bool loadgrid(const char* path, gridothers others, std::vector<gridline>& lines, int& status) {
  std::string text, why;
  if (!readtextfile(path, text, why)) {
    status = fail(statusbadinput, why);
    return false;
  }
  gridread read = readgrid(text, others);
  if (!read.problem.empty()) {
    status = fail(statusbadinput, std::string(path) + ": " + read.problem);
    return false;
  }
  lines = std::move(read.lines);
  return true;
}

// Finishes standard output, turning a failed write into the program's message and status.
int finishoutput(textout& out, int status) {
  return cli::finishoutput(out) ? status : statuswritefailed;
}

void putreal(textout& out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  out.put(text);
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

int plotargsstep(const char* latticepath) {
  lattice grid;
  normalframe frame;
  int status = statusok;
  if (!loadframe(latticepath, grid, frame, status)) return status;
  plotargs args = latticeplotargs(frame);
  textout out(1);
  putreal(out, args.columnperiod);
  out.put(' ');
  out.putint(args.horizontaloffset);
  out.put(' ');
  putreal(out, args.rowperiod);
  out.put(' ');
  out.putint(args.verticaloffset);
  out.put(' ');
  out.putint(args.columnlimit);
  out.put(' ');
  out.putint(args.rowlimit);
  out.put('\n');
  return finishoutput(out, statusok);
}

int sizelimitsstep(const char* reportpath) {
  std::string report, why;
  if (!readtextfile(reportpath, report, why)) return fail(statusbadinput, why);
  double mean = 0, deviation = 0;
  if (!gridwarp::parsesizereport(report, mean, deviation))
    return fail(statusbadinput, std::string(reportpath) +
                                    " does not start with a mean and a deviation");
  gridwarp::sizelimits limits = gridwarp::limitsfrom(mean, deviation);
  textout out(1);
  out.putf(limits.low, 6);
  out.put(' ');
  out.putf(limits.high, 6);
  out.put('\n');
  return finishoutput(out, statusok);
}

bool parsesize(const char* word, std::int32_t& value) {
  std::string_view text(word);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits != text.size() || digits > 10) return false;
  long long parsed = std::stoll(std::string(text));
  if (parsed < 1 || parsed > INT32_MAX) return false;
  value = static_cast<std::int32_t>(parsed);
  return true;
}

int gridlinestep(const char* familyword, const char* rowsword, const char* columnsword,
                 const char* equationpath) {
  std::string_view family(familyword);
  if (family != "h" && family != "v")
    return fail(statususage, std::string("the family is h or v, not ") + familyword);
  std::int32_t rows = 0, columns = 0;
  if (!parsesize(rowsword, rows) || !parsesize(columnsword, columns))
    return fail(statususage, std::string("the image size is two whole numbers of at least 1: ") +
                                 rowsword + " " + columnsword);
  std::string text, why;
  if (!readtextfile(equationpath, text, why)) return fail(statusbadinput, why);
  lineequation equation;
  if (!gridwarp::parseequation(text, equation))
    return fail(statusbadinput, std::string(equationpath) + " is not a line equation x=, y=, r=");
  auto placed = gridwarp::placeline(
      family == "h" ? linefamily::horizontal : linefamily::vertical, equation, rows, columns);
  if (!placed)
    return fail(statusnoanswer, std::string("the line of ") + equationpath +
                                    " does not cross the middle of the image");
  textout out(1);
  writegridline(out, *placed);
  return finishoutput(out, statusok);
}

int backstep(const char* latticepath, const char* gridpath) {
  lattice grid;
  normalframe frame;
  int status = statusok;
  if (!loadframe(latticepath, grid, frame, status)) return status;
  std::vector<gridline> lines;
  if (!loadgrid(gridpath, gridothers::malformed, lines, status)) return status;
  textout out(1);
  for (const gridline& line : lines) {
    auto inscan = gridwarp::lineinscan(line, frame, grid.rows, grid.columns);
    if (inscan)
      writegridline(out, *inscan);
    else
      status = fail(statusnoanswer, std::string("a line of ") + gridpath +
                                        " does not cross the middle of the scan");
  }
  return finishoutput(out, status);
}

// `warningspath`, when not null, is written with the warnings, one per line, and is empty when
// the lines agree: a caller learns whether they do without reading messages.
int comparestep(const char* latticepath, const char* gridpath, const char* referencepath,
                const char* warningspath) {
  lattice grid;
  std::string why;
  if (!loadlattice(latticepath, grid, why)) return fail(statusbadinput, why);
  std::vector<gridline> lines, reference;
  int status = statusok;
  // The reference may also be a spotgen truth file, whose grid lines follow named values.
  if (!loadgrid(gridpath, gridothers::malformed, lines, status) ||
      !loadgrid(referencepath, gridothers::skipped, reference, status))
    return status;
  gridwarp::comparison result = gridwarp::compare(lines, reference, grid.rows, grid.columns);
  for (const std::string& warning : result.warnings)
    std::fprintf(stderr, "gridwarp: warning: %s\n", warning.c_str());
  std::fprintf(stderr, "gridwarp: %zu of %zu lines of %s within %g px of %s, %zu warnings\n",
               result.agreeing, lines.size(), gridpath, gridwarp::agreement, referencepath,
               result.warnings.size());
  if (warningspath == nullptr) return statusok;
  textout out = textout::create(warningspath);
  if (out.isopen()) {
    for (const std::string& warning : result.warnings) {
      out.put(warning);
      out.put('\n');
    }
  }
  return cli::finishfile(out, warningspath) ? statusok : statuswritefailed;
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
  if (step == "plotargs" && argc == 3) return plotargsstep(argv[2]);
  if (step == "sizelimits" && argc == 3) return sizelimitsstep(argv[2]);
  if (step == "gridline" && argc == 6) return gridlinestep(argv[2], argv[3], argv[4], argv[5]);
  if (step == "back" && argc == 4) return backstep(argv[2], argv[3]);
  if (step == "compare" && (argc == 5 || argc == 6))
    return comparestep(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
  cli::complain("no such step or wrong number of arguments");
  cli::usage();
  return statususage;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
