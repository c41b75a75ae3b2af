// gridfit [--hint P[,Q]] [--summary ROW] [--curves FILE] [--blocks LIST] [--channel C]
//         [--found GROUPLIST] [--reason FILE] [--] SCAN MASKED GRID SPOTS LATTICE
//
// Finds the grid of the spots of SCAN (a scan of any format imageread takes) from MASKED (the scan
// with the background set to 0): sub-pixel spot centres, a robust lattice fit and one fitted line
// per spot row and column. Writes the gap lines to GRID, the spot table to SPOTS, the lattice to
// LATTICE and a report beside GRID (its extension replaced by ".json"). A scan without a grid
// can still be drawn: --found and --reason give what was found and why it was refused.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "gridfit.h"
#include "imageread.h"
#include "outputs.h"
#include "spottable.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // an image that cannot be read or ends early, or images
                                      // of two sizes
constexpr int statustoolarge = 3;     // an image or the label grid cannot be held in memory
constexpr int statusnogrid = 4;       // no spots, no credible grid, or a hint the spots contradict
constexpr int statusmerged = 5;       // spots merged with the background: mask with a local level
constexpr int statuswritefailed = 6;  // an output cannot be created or written completely

const cli::program description = {
    "gridfit",
    "[--hint P[,Q]] [--summary ROW] [--curves FILE] [--blocks LIST] [--channel C] "
    "[--found GROUPLIST] [--reason FILE] [--] SCAN MASKED GRID SPOTS LATTICE",
    {{"SCAN", "the scan: PNM, PAM, PNG, TIFF or JPEG, 8 or 16 bits"},
     {"MASKED", "the scan with its background set to 0 (spotmask's output)"},
     {"GRID",
      "written: one gap line per line, \"h|v x y r position\" (and the block, when the "
      "scan is printed as blocks); the .json report beside it"},
     {"SPOTS", "written: the spot table, tab-separated, one line per spot or empty cell"},
     {"LATTICE", "written: image size, origin, row and column steps, mean spot size"},
     {"--hint P[,Q]",
      "the expected row and column periods (Q = P when not given); spots more "
      "than 10% off are an error"},
     {"--summary ROW",
      "written: one tab-separated line of the periods, rotation, lines and "
      "residual, for a table of many scans"},
     {"--curves FILE",
      "written: the gap lines of a warped lattice (bowed rows, drifting periods) as they "
      "follow the spots, \"h|v position n row column ...\"; empty for a straight one"},
     {"--blocks LIST",
      "written for a scan printed as blocks: the scan's size, then each block's crop and its "
      "lattice there, one line a block (nothing for a grid of one block)"},
     {"--channel C", "the channel of a colour scan to read: red, green, blue or luma"},
     {"--found GROUPLIST",
      "written when there is no grid (status 4 or 5): the boxes of the spots found, as a group "
      "list, "
      "and LATTICE with the lattice refused, when one was fitted"},
     {"--reason FILE", "written when there is no grid (status 4 or 5): the reason, one line"},
     {"--", "ends the options: every later word is a path"}},
    statustoolarge,
    statuswritefailed,
    true,
};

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

int loadfailure(const scanread& read) {
  cli::complain("%s", read.problem.c_str());
  return read.status == imageload::toolarge ? statustoolarge : statusbadinput;
}

// Writes one output through `put`; false, with the message, when it fails.
template <typename F>
bool writefile(const std::string& path, F put) {
  textout out = textout::create(path.c_str());
  if (out.isopen()) put(out);
  return cli::finishfile(out, path.c_str());
}

int run(int argc, char** argv) {
  gridfit::gridoptions options;
  std::vector<const char*> paths;
  const char* summarypath = nullptr;
  const char* curvespath = nullptr;
  const char* blockspath = nullptr;
  const char* foundpath = nullptr;
  const char* reasonpath = nullptr;
  colourpick channel = colourpick::none;
  std::string hinttext, channelname;  // as given, for the report
  bool optionsended = false;
  for (int n = 1; n < argc; ++n) {
    if (optionsended || std::strncmp(argv[n], "--", 2) != 0) {
      paths.push_back(argv[n]);
    } else if (argv[n][2] == 0) {
      optionsended = true;
    } else if (std::strcmp(argv[n], "--help") == 0) {
      return cli::help();
    } else if (std::strcmp(argv[n], "--version") == 0) {
      return cli::showversion();
    } else if (std::strcmp(argv[n], "--summary") == 0 && n + 1 < argc) {
      summarypath = argv[++n];
    } else if (std::strcmp(argv[n], "--curves") == 0 && n + 1 < argc) {
      curvespath = argv[++n];
    } else if (std::strcmp(argv[n], "--blocks") == 0 && n + 1 < argc) {
      blockspath = argv[++n];
    } else if (std::strcmp(argv[n], "--found") == 0 && n + 1 < argc) {
      foundpath = argv[++n];
    } else if (std::strcmp(argv[n], "--reason") == 0 && n + 1 < argc) {
      reasonpath = argv[++n];
    } else if (std::strcmp(argv[n], "--channel") == 0) {
      if (n + 1 == argc || !parsecolourpick(argv[++n], channel)) {
        cli::complain("--channel takes red, green, blue or luma");
        return statususage;
      }
      channelname = argv[n];
    } else if (std::strcmp(argv[n], "--hint") != 0) {
      cli::complain("unknown option %s", argv[n]);
      return statususage;
    } else if (n + 1 == argc || !parsehint(argv[++n], options)) {
      cli::complain("--hint needs P or P,Q, periods of at least 1 pixel");
      return statususage;
    } else {
      hinttext = argv[n];
    }
  }
  if (paths.size() != 5) {
    cli::usage();
    return statususage;
  }
  const char* scanpath = paths[0];
  const char* maskedpath = paths[1];
  const std::string gridpath = paths[2], spotspath = paths[3], latticepath = paths[4];

  imagefile scan, masked;
  const scanread scanload = readscan(scanpath, scan, channel);
  if (scanload.status != imageload::ok) return loadfailure(scanload);
  const scanread maskedload = readscan(maskedpath, masked, colourpick::none);
  if (maskedload.status != imageload::ok) return loadfailure(maskedload);
  if (scan.rows != masked.rows || scan.columns != masked.columns) {
    cli::complain("%s is %dx%d pixels but %s is %dx%d", scanpath, scan.rows, scan.columns,
                  maskedpath, masked.rows, masked.columns);
    return statusbadinput;
  }

  const gridfit::gridresult result =
      gridfit::fitscan(scan.view(), masked.view(), scan.rows, scan.columns, options);
  if (result.outcome != gridfit::gridoutcome::found) {
    cli::complain("%s", result.problem.c_str());
    const bool written =
        (!foundpath ||
         (writefile(foundpath, [&](textout& out) { writegrouplist(out, result.found); }) &&
          (!result.refused ||
           writefile(latticepath, [&](textout& out) { gridfit::writelattice(out, result); })))) &&
        (!reasonpath || writefile(reasonpath, [&](textout& out) {
          out.put(result.problem);
          out.put("\n");
        }));
    if (!written) return statuswritefailed;
    return result.outcome == gridfit::gridoutcome::merged ? statusmerged : statusnogrid;
  }

  const std::string reportpath = gridfit::reportpath(gridpath);
  gridfit::runfacts facts;
  facts.scan = scanpath;
  facts.masked = maskedpath;
  facts.spottable = spotspath;
  facts.maxgrey = scan.header.maxgrey;
  facts.hint = hinttext;
  facts.channel = channelname;
  facts.summary = summarypath != nullptr ? summarypath : "";
  const bool written =
      writefile(gridpath, [&](textout& out) { gridfit::writegrid(out, result); }) &&
      writefile(spotspath, [&](textout& out) { writespottable(out, result.table); }) &&
      writefile(latticepath, [&](textout& out) { gridfit::writelattice(out, result); }) &&
      writefile(reportpath, [&](textout& out) { gridfit::writereport(out, result, facts); }) &&
      (!summarypath ||
       writefile(summarypath, [&](textout& out) { gridfit::writesummary(out, result); })) &&
      (!curvespath ||
       writefile(curvespath, [&](textout& out) { gridfit::writecurves(out, result); }));
  (!blockspath || writefile(blockspath, [&](textout& out) { gridfit::writeblocks(out, result); }));
  if (!written) return statuswritefailed;

  if (!result.blocks.empty()) {
    std::fprintf(stderr, "gridfit: %zu blocks (%d x %d), ", result.blocks.size(), result.blockrows,
                 result.blockcolumns);
  } else {
    std::fprintf(stderr, "gridfit: %d x %d spots, ", result.lastrow + 1, result.lastcolumn + 1);
  }
  std::fprintf(stderr,
               "periods %.3f x %.3f px, rotation %.3f deg, %lld of %lld spots used, %lld "
               "missing, residual %.3f px\n",
               result.rowperiod(), result.columnperiod(), result.rotation(),
               static_cast<long long>(result.used), static_cast<long long>(result.spots),
               static_cast<long long>(result.missing), result.rms);
  for (const std::string& w : result.warnings)
    std::fprintf(stderr, "gridfit: warning: %s\n", w.c_str());
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
