// gridfit [--hint P[,Q]] SCAN MASKED GRID SPOTS LATTICE
//
// Finds the grid of the spots of SCAN (a plain PGM scan) from MASKED (the scan with the
// background set to 0): sub-pixel spot centres, a robust lattice fit and one fitted line per
// spot row and column. Writes the gap lines to GRID, the spot table to SPOTS, the lattice to
// LATTICE and a report beside GRID (its extension replaced by ".json").

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gridfit.h"
#include "imagefile.h"
#include "outputs.h"
#include "spottable.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;    // an image that cannot be read, or images of two sizes
constexpr int statustoolarge = 3;    // an image or the label grid cannot be held in memory
constexpr int statusnogrid = 4;      // no spots, no credible grid, or a hint the spots contradict
constexpr int statusmerged = 5;      // spots merged with the background: mask with a local level
constexpr int statuswritefailed = 6;

const char* const usage =
    "usage: gridfit [--hint P[,Q]] [--summary ROW] [--] SCAN MASKED GRID SPOTS LATTICE\n"
    "  SCAN     the grey scan, plain PGM (P2)\n"
    "  MASKED   the scan with its background set to 0 (spotmask's output)\n"
    "  GRID     written: one gap line per line, \"h|v x y r position\"\n"
    "  SPOTS    written: the spot table, tab-separated, one line per spot or empty cell\n"
    "  LATTICE  written: image size, origin, row and column steps, mean spot size\n"
    "  the report is written beside GRID, its extension replaced by .json\n"
    "  --hint P[,Q]  the expected row period P and column period Q (Q = P when not given);\n"
    "                spots more than 10% off it are an error\n"
    "  --summary ROW written: one tab-separated line of row period, column period, rotation\n"
    "                (degrees), lines, residual (pixels), for a table of many scans\n"
    "exit status: 0 grid found, 1 usage, 2 unreadable image, 3 out of memory, 4 no credible\n"
    "grid, 5 spots merged with the background (mask with a local background), 6 write error\n";

// A period of at least 1 pixel, the whole word a number.
bool parseperiod(const std::string& word, double& period) {
  if (word.empty()) return false;
  char* end = nullptr;
  period = std::strtod(word.c_str(), &end);
  return *end == 0 && period >= 1 && period < HUGE_VAL;
}

bool parsehint(const char* text, gridfit::gridoptions& options) {
  const std::string hint(text);
  const std::size_t comma = hint.find(',');
  if (comma == std::string::npos) {
    if (!parseperiod(hint, options.hintrow)) return false;
    options.hintcolumn = options.hintrow;
    return true;
  }
  return parseperiod(hint.substr(0, comma), options.hintrow) &&
         parseperiod(hint.substr(comma + 1), options.hintcolumn);
}

int loadfailure(imageload status, const char* path, const imagefile& image) {
  if (status == imageload::notp2) {
    std::fprintf(stderr, "gridfit: %s is not a readable plain PGM (P2) image\n", path);
    return statusbadinput;
  }
  std::fprintf(stderr, "gridfit: cannot hold an image of %dx%d pixels\n", image.rows,
               image.columns);
  return statustoolarge;
}

// Writes one output through `put`; false, with the message, when it fails.
template <typename F>
bool writefile(const std::string& path, F put) {
  textout out = textout::create(path.c_str());
  if (out.isopen()) put(out);
  if (!out.isopen() || !out.finish()) {
    std::fprintf(stderr, "gridfit: cannot write %s: %s\n", path.c_str(),
                 std::strerror(out.isopen() ? out.error() : errno));
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  gridfit::gridoptions options;
  std::vector<const char*> paths;
  const char* summarypath = nullptr;
  bool optionsended = false;
  for (int n = 1; n < argc; ++n) {
    if (optionsended) {
      paths.push_back(argv[n]);
    } else if (std::strcmp(argv[n], "--") == 0) {
      optionsended = true;
    } else if (std::strcmp(argv[n], "--help") == 0) {
      std::fputs(usage, stdout);
      return statusok;
    } else if (std::strcmp(argv[n], "--hint") == 0) {
      if (n + 1 == argc || !parsehint(argv[++n], options)) {
        std::fprintf(stderr, "gridfit: --hint needs P or P,Q, periods of at least 1 pixel\n");
        return statususage;
      }
    } else if (std::strcmp(argv[n], "--summary") == 0 && n + 1 < argc) {
      summarypath = argv[++n];
    } else if (argv[n][0] == '-' && argv[n][1] == '-') {
      std::fprintf(stderr, "gridfit: unknown option %s\n", argv[n]);
      return statususage;
    } else {
      paths.push_back(argv[n]);
    }
  }
  if (paths.size() != 5) {
    std::fprintf(stderr, "gridfit: %s", usage);
    return statususage;
  }
  const char* scanpath = paths[0];
  const char* maskedpath = paths[1];
  const std::string gridpath = paths[2], spotspath = paths[3], latticepath = paths[4];

  imagefile scan, masked;
  const imageload scanload = loadimage(scanpath, scan);
  if (scanload != imageload::ok) return loadfailure(scanload, scanpath, scan);
  const imageload maskedload = loadimage(maskedpath, masked);
  if (maskedload != imageload::ok) return loadfailure(maskedload, maskedpath, masked);
  if (scan.rows != masked.rows || scan.columns != masked.columns) {
    std::fprintf(stderr, "gridfit: %s is %dx%d pixels but %s is %dx%d\n", scanpath, scan.rows,
                 scan.columns, maskedpath, masked.rows, masked.columns);
    return statusbadinput;
  }

  const std::vector<gridfit::spot> spots =
      gridfit::findspots(scan.view(), masked.view(), scan.rows, scan.columns);
  const gridfit::gridresult result = gridfit::buildgrid(spots, scan.rows, scan.columns, options);
  if (result.outcome != gridfit::gridoutcome::found) {
    std::fprintf(stderr, "gridfit: %s\n", result.problem.c_str());
    return result.outcome == gridfit::gridoutcome::merged ? statusmerged : statusnogrid;
  }

  const std::string reportpath = gridfit::reportpath(gridpath);
  const bool written =
      writefile(gridpath, [&](textout& out) { gridfit::writegrid(out, result); }) &&
      writefile(spotspath, [&](textout& out) { writespottable(out, result.table); }) &&
      writefile(latticepath, [&](textout& out) { gridfit::writelattice(out, result); }) &&
      writefile(reportpath, [&](textout& out) { gridfit::writereport(out, result, spotspath); }) &&
      (!summarypath ||
       writefile(summarypath, [&](textout& out) { gridfit::writesummary(out, result); }));
  if (!written) return statuswritefailed;

  std::fprintf(stderr,
               "gridfit: %d x %d spots, periods %.3f x %.3f px, rotation %.3f deg, %lld of %lld "
               "spots used, %lld missing, residual %.3f px\n",
               result.lastrow + 1, result.lastcolumn + 1, result.rowperiod(),
               result.columnperiod(), result.rotation(), static_cast<long long>(result.used),
               static_cast<long long>(result.spots), static_cast<long long>(result.missing),
               result.rms);
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "gridfit: out of memory\n");
    return statustoolarge;
  }
}
