// gridfit [--hint P[,Q]] [--summary ROW] [--curves FILE] [--blocks LIST] [--clutter FILE]
//         [--measure FILE [--measurename NAME]]... [--gridon WHAT] [--name NAME] [--channel C]
//         [--found GROUPLIST] [--reason FILE] [--] SCAN MASKED GRID SPOTS LATTICE
//
// Finds the grid of the spots of SCAN (a scan of any format imageread takes) from MASKED (the scan
// with the background set to 0): sub-pixel spot centres, a robust lattice fit and one fitted line
// per spot row and column. Writes the gap lines to GRID, the spot table to SPOTS (measured on
// SCAN, or on every page of each --measure FILE), the lattice to LATTICE and a report beside GRID
// (its extension replaced by ".json").

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channels.h"
#include "cli.h"
#include "gridfit.h"
#include "imageread.h"
#include "measure.h"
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
    "[--hint P[,Q]] [--summary ROW] [--curves FILE] [--blocks LIST] [--clutter FILE] [--measure "
    "FILE [--measurename NAME]]... [--gridon WHAT] [--name NAME] [--channel C] [--found "
    "GROUPLIST] [--reason FILE] [--] SCAN MASKED GRID SPOTS LATTICE",
    {{"SCAN", "the scan: PNM, PAM, PNG, TIFF or JPEG, 8 or 16 bits"},
     {"MASKED", "the scan with its background set to 0 (spotmask's output)"},
     {"GRID",
      "written: one gap line per line, \"h|v x y r position\" (and the block, when the "
      "scan is printed as blocks); the .json report beside it"},
     {"SPOTS",
      "written: the spot table, tab-separated, one line per grid cell with its spot's "
      "measures"},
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
     {"--clutter FILE",
      "written: the objects that take no cell, as a table of the spot table's columns; without a "
      "grid, the odd ones on the lattice refused"},
     {"--measure FILE",
      "a channel to measure (every page of FILE), again for each further channel; the grid is "
      "found on SCAN, which then is not measured; the channels' columns take their names"},
     {"--measurename NAME",
      "the name of the last --measure FILE in messages, the report and its columns' names "
      "(default: FILE as given)"},
     {"--gridon WHAT",
      "for the report, with --measure: what SCAN is, \"sum\" (the channels' sum) or N, the "
      "channel it is (from 1, every page counted)"},
     {"--name NAME", "the scan's name in the report and messages (default: SCAN as given)"},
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

// The grid's line on the error stream, and its warnings.
void saydone(const gridfit::gridresult& result) {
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
}

// The command line, as given.
struct arguments {
  gridfit::gridoptions options;
  std::vector<const char*> paths, measured, measurenames;  // a name for each measured
  const char* summarypath = nullptr;
  const char* clutterpath = nullptr;
  const char* curvespath = nullptr;
  const char* blockspath = nullptr;
  const char* foundpath = nullptr;
  const char* reasonpath = nullptr;
  const char* name = nullptr;
  const char* gridon = nullptr;
  colourpick channel = colourpick::none;
  std::string hinttext, channelname;  // as given, for the report
};

// What --gridon names, for the report: "sum", or the name of channel N (from 1) of `names`.
std::string gridonname(const char* gridon, const std::vector<std::string>& names) {
  if (std::strcmp(gridon, "sum") == 0) return gridon;
  char* end = nullptr;
  const unsigned long n = std::strtoul(gridon, &end, 10);
  return *end == 0 && n >= 1 && n <= names.size() ? names[n - 1] : std::string();
}

// Digits only, from 1.
bool wholenumber(const char* word) {
  std::size_t n = 0;
  for (const char* c = word; *c != 0; ++c, ++n) {
    if (*c < '0' || *c > '9') return false;
  }
  return n > 0 && n < 10 && std::strtoul(word, nullptr, 10) >= 1;
}

// The scan's name in messages and the report.
const char* scanname(const arguments& a) {
  return a.name != nullptr ? a.name : a.paths[0];
}

// What parseargs returns when the program goes on.
constexpr int proceed = -1;

// The arguments; `proceed`, or the status the program ends with here (help, version, a wrong
// command line).
int parseargs(int argc, char** argv, arguments& a) {
  bool optionsended = false;
  for (int n = 1; n < argc; ++n) {
    const auto is = [&](const char* option) { return std::strcmp(argv[n], option) == 0; };
    if (optionsended || std::strncmp(argv[n], "--", 2) != 0) {
      a.paths.push_back(argv[n]);
    } else if (argv[n][2] == 0) {
      optionsended = true;
    } else if (is("--help")) {
      return cli::help();
    } else if (is("--version")) {
      return cli::showversion();
    } else if (is("--summary") && n + 1 < argc) {
      a.summarypath = argv[++n];
    } else if (is("--curves") && n + 1 < argc) {
      a.curvespath = argv[++n];
    } else if (is("--found") && n + 1 < argc) {
      a.foundpath = argv[++n];
    } else if (is("--reason") && n + 1 < argc) {
      a.reasonpath = argv[++n];
    } else if (is("--blocks") && n + 1 < argc) {
      a.blockspath = argv[++n];
    } else if (is("--clutter") && n + 1 < argc) {
      a.clutterpath = argv[++n];
    } else if (is("--measure") && n + 1 < argc) {
      a.measured.push_back(argv[++n]);
      a.measurenames.push_back(argv[n]);
    } else if (is("--measurename") && n + 1 < argc) {
      if (a.measured.empty()) {
        cli::complain("--measurename names the --measure FILE before it");
        return statususage;
      }
      a.measurenames.back() = argv[++n];
    } else if (is("--gridon") && n + 1 < argc) {
      a.gridon = argv[++n];
      if (gridonname(a.gridon, {}).empty() && !wholenumber(a.gridon)) {
        cli::complain("--gridon takes sum or a channel, a whole number from 1");
        return statususage;
      }
    } else if (is("--name") && n + 1 < argc) {
      a.name = argv[++n];
    } else if (is("--channel")) {
      if (n + 1 == argc || !parsecolourpick(argv[++n], a.channel)) {
        cli::complain("--channel takes red, green, blue or luma");
        return statususage;
      }
      a.channelname = argv[n];
    } else if (!is("--hint")) {
      cli::complain("unknown option %s", argv[n]);
      return statususage;
    } else if (n + 1 == argc || !parsehint(argv[++n], a.options)) {
      cli::complain("--hint needs P or P,Q, periods of at least 1 pixel");
      return statususage;
    } else {
      a.hinttext = argv[n];
    }
  }
  if (a.paths.size() != 5) {
    cli::usage();
    return statususage;
  }
  return proceed;
}

// The channels to measure: every page of each file of `measured`, each the size of `scan`;
// statusok, or the status having said why not, each file by its name.
int readchannels(const arguments& a, const imagefile& scan, std::vector<imagefile>& pages,
                 std::vector<std::string>& names) {
  std::vector<std::string> files;
  std::vector<std::size_t> counts;
  for (std::size_t k = 0; k < a.measured.size(); ++k) {
    const char* name = a.measurenames[k];
    std::vector<imagefile> more;
    const scanread load = readscanpages(a.measured[k], more, a.channel, name);
    if (load.status != imageload::ok) return loadfailure(load);
    if (more.front().rows != scan.rows || more.front().columns != scan.columns) {
      // The first channel is the measure of the others, the scan its own.
      const char* other = k > 0 ? a.measurenames[0] : scanname(a);
      cli::complain("%s is %dx%d pixels but %s is %dx%d: the channels of one slide have one size",
                    name, more.front().rows, more.front().columns, other, scan.rows, scan.columns);
      return statusbadinput;
    }
    files.emplace_back(name);
    counts.push_back(more.size());
    for (imagefile& page : more) pages.push_back(std::move(page));
  }
  names = gridfit::channelnames(files, counts);
  return statusok;
}

// The scan, its mask and the channels to measure, when they are not the scan.
struct inputs {
  imagefile scan, masked;
  std::vector<imagefile> pages;
  std::vector<std::string> names = {""};
};

// Reads the inputs of `a`; statusok, or the status having said why not.
int readinputs(const arguments& a, inputs& in) {
  const char* scanpath = a.paths[0];
  const char* maskedpath = a.paths[1];
  const scanread scanload = readscan(scanpath, in.scan, a.channel, scanname(a));
  if (scanload.status != imageload::ok) return loadfailure(scanload);
  const scanread maskedload = readscan(maskedpath, in.masked, colourpick::none);
  if (maskedload.status != imageload::ok) return loadfailure(maskedload);
  if (in.scan.rows != in.masked.rows || in.scan.columns != in.masked.columns) {
    cli::complain("%s is %dx%d pixels but %s is %dx%d", scanname(a), in.scan.rows, in.scan.columns,
                  maskedpath, in.masked.rows, in.masked.columns);
    return statusbadinput;
  }
  if (a.measured.empty()) return statusok;
  in.names.clear();
  if (const int status = readchannels(a, in.scan, in.pages, in.names); status != statusok)
    return status;
  if (a.gridon != nullptr && gridonname(a.gridon, in.names).empty()) {
    cli::complain("--gridon %s: there are %zu channels", a.gridon, in.names.size());
    return statususage;
  }
  return statusok;
}

// Measures the spot table and the clutter on each channel; the mask holds its groups' labels once
// fitted.
void measure(gridfit::gridresult& result, const inputs& in) {
  std::vector<gridfit::channelview> channels;
  if (in.pages.empty()) channels.push_back({in.scan.view(), in.scan.header.maxgrey});
  for (const imagefile& page : in.pages) channels.push_back({page.view(), page.header.maxgrey});
  const gridfit::ringsizes rings =
      gridfit::ringsfor(result, in.scan.view(), in.scan.rows, in.scan.columns);
  for (std::vector<spotrecord>* records : {&result.table, &result.clutter}) {
    gridfit::measurerecords(*records, channels, in.scan.view(), in.masked.view(), in.scan.rows,
                            in.scan.columns, rings);
  }
}

// A scan without a grid: says why, writes what --found, --clutter and --reason ask for (the
// clutter of a lattice refused, or none), and returns the status of the outcome
// (statuswritefailed when a file cannot be written).
int refuse(const arguments& a, const inputs& in, gridfit::gridresult& result) {
  cli::complain("%s", result.problem.c_str());
  if (!result.clutter.empty()) measure(result, in);
  const bool written =
      (!a.foundpath ||
       (writefile(a.foundpath, [&](textout& out) { writegrouplist(out, result.found); }) &&
        (!result.refused ||
         writefile(a.paths[4], [&](textout& out) { gridfit::writelattice(out, result); })))) &&
      (!a.clutterpath || writefile(a.clutterpath,
                                   [&](textout& out) {
                                     writespottable(out, {in.names, result.clutter});
                                   })) &&
      (!a.reasonpath || writefile(a.reasonpath, [&](textout& out) {
        out.put(result.problem);
        out.put("\n");
      }));
  if (!written) return statuswritefailed;
  return result.outcome == gridfit::gridoutcome::merged ? statusmerged : statusnogrid;
}

// What the report says of the run beside the result.
gridfit::runfacts factsof(const arguments& a, const inputs& in) {
  gridfit::runfacts facts;
  facts.scan = scanname(a);
  facts.masked = a.paths[1];
  facts.spottable = a.paths[3];
  facts.maxgrey = in.scan.header.maxgrey;
  facts.hint = a.hinttext;
  facts.channel = a.channelname;
  facts.summary = a.summarypath != nullptr ? a.summarypath : "";
  facts.measured.assign(a.measurenames.begin(), a.measurenames.end());
  if (!a.measured.empty() && a.gridon != nullptr) facts.gridon = gridonname(a.gridon, in.names);
  if (!a.measured.empty()) facts.channels = in.names;
  return facts;
}

// Writes every output of a grid found; false when one cannot be written, having said why.
bool writeoutputs(const arguments& a, const inputs& in, const gridfit::gridresult& result) {
  const std::string gridpath = a.paths[2], spotspath = a.paths[3], latticepath = a.paths[4];
  const std::string reportpath = gridfit::reportpath(gridpath);
  const gridfit::runfacts facts = factsof(a, in);
  const bool written =
      writefile(gridpath, [&](textout& out) { gridfit::writegrid(out, result); }) &&
      writefile(spotspath,
                [&](textout& out) {
                  writespottable(out, {in.names, result.table});
                }) &&
      (!a.clutterpath || writefile(a.clutterpath,
                                   [&](textout& out) {
                                     writespottable(out, {in.names, result.clutter});
                                   })) &&
      writefile(latticepath, [&](textout& out) { gridfit::writelattice(out, result); }) &&
      writefile(reportpath, [&](textout& out) { gridfit::writereport(out, result, facts); }) &&
      (!a.summarypath ||
       writefile(a.summarypath, [&](textout& out) { gridfit::writesummary(out, result); })) &&
      (!a.curvespath ||
       writefile(a.curvespath, [&](textout& out) { gridfit::writecurves(out, result); })) &&
      (!a.blockspath ||
       writefile(a.blockspath, [&](textout& out) { gridfit::writeblocks(out, result); }));
  return written;
}

int run(int argc, char** argv) {
  arguments a;
  if (const int status = parseargs(argc, argv, a); status != proceed) return status;
  inputs in;
  if (const int status = readinputs(a, in); status != statusok) return status;
  gridfit::gridresult result =
      gridfit::fitscan(in.scan.view(), in.masked.view(), in.scan.rows, in.scan.columns, a.options);
  if (result.outcome != gridfit::gridoutcome::found) return refuse(a, in, result);
  measure(result, in);
  if (!writeoutputs(a, in, result)) return statuswritefailed;
  saydone(result);
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
