// gridtrain LINES SETDIR IMAGE GRID
//
// Trains a linear model on every numbered training file SETDIR/list-K.svm that the splitter
// wrote for the rough lines of LINES and writes the separating lines to the grid file GRID,
// positions taken in IMAGE's frame.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "gridtrain.h"
#include "linelist.h"
#include "pgm.h"
#include "setcut.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusdone = 0;
constexpr int statusarguments = 1;
constexpr int statuscannotread = 2;  // LINES cannot be opened, or IMAGE is no image with pixels
constexpr int statusnoline = 3;      // no line could be trained at all
constexpr int statuscannotwrite = 4;
constexpr int statusnomemory = 5;

const cli::program description = {
    "gridtrain",
    "LINES SETDIR IMAGE GRID",
    {{"LINES", "the line list of latticeplot, the rough lines the training files belong to"},
     {"SETDIR", "the folder of setcut's numbered training files list-1.svm, list-2.svm, ..."},
     {"IMAGE", "plain PGM (P2) image whose frame the line positions are taken in"},
     {"GRID", "written: one trained line per line, \"h|v x y r position\""}},
    statusnomemory,
    statuscannotwrite,
};

// The line of every training file in block order: the horizontal family first.
std::vector<gridtrain::lineresult> trainall(const char* setdir, const segmentfamilies& f,
                                            const pgmheader& header) {
  const std::size_t lines = f.horizontal.size() + f.vertical.size();
  std::vector<gridtrain::lineresult> results(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    const linefamily family =
        i < f.horizontal.size() ? linefamily::horizontal : linefamily::vertical;
    results[i].line.family = family;
    const std::string set = setcut::listpath(setdir, static_cast<std::int64_t>(i + 1));
    std::string text;
    if (!readtext(set.c_str(), text)) text.clear();
    const gridtrain::lineplan plan =
        gridtrain::planline(text, gridtrain::midlinesof(f, family == linefamily::horizontal));
    results[i].what = plan.what;
    if (plan.what != gridtrain::verdict::trained) continue;
    lineequation model{};
    if (gridtrain::trainline(plan.moved, model)) {
      results[i] = gridtrain::placeline(family, model, plan.middle, header.rows, header.columns);
    } else {
      results[i].what = gridtrain::verdict::failed;
    }
  }
  return results;
}

int run(int argc, char** argv) {
  if (argc != 5) {
    cli::usage();
    return statusarguments;
  }
  const char* const lines = argv[1];
  const char* const setdir = argv[2];
  const char* const imagepath = argv[3];
  const char* const gridpath = argv[4];
  std::FILE* linefile = std::fopen(lines, "r");
  if (!linefile) {
    cli::complain("cannot open %s: %s", lines, std::strerror(errno));
    return statuscannotread;
  }
  std::vector<segment> segments;
  readsegments(linefile, segments);
  std::fclose(linefile);
  const segmentfamilies f = splitfamilies(segments);

  pgminput image;
  pgmheader header;
  if (readpgmheader(imagepath, image, header) != pgmread::ok || header.rows <= 0 ||
      header.columns <= 0) {
    cli::complain("%s is not a readable plain PGM image", imagepath);
    return statuscannotread;
  }

  const std::vector<gridtrain::lineresult> results = trainall(setdir, f, header);
  textout grid = textout::create(gridpath);
  for (const gridtrain::lineresult& result : results) {
    if (result.what == gridtrain::verdict::trained) writegridline(grid, result.line);
  }
  if (!cli::finishfile(grid, gridpath)) return statuscannotwrite;
  const gridtrain::tally t = gridtrain::count(results);
  std::fprintf(stderr, "gridtrain: %s\n", gridtrain::summary(t).c_str());
  if (t.trained == 0) {
    cli::complain("no line could be trained");
    return statusnoline;
  }
  return statusdone;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
