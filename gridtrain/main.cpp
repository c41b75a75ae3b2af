// gridtrain [-j N] LINES SETDIR IMAGE GRID
//
// Trains a linear model on every numbered training file SETDIR/list-K.svm that the splitter
// wrote for the rough lines of LINES, N trainers at a time (default: one per processor), and
// writes the separating lines to the grid file GRID, positions taken in IMAGE's frame.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boundeq.h"
#include "cli.h"
#include "gridtrain.h"
#include "linelist.h"
#include "pgm.h"
#include "pooldriver.h"
#include "setcut.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusdone = 0;
constexpr int statusarguments = 1;
constexpr int statuscannotread = 2;  // LINES cannot be opened, or IMAGE is no image with pixels
constexpr int statusnoline = 3;      // no line could be trained at all
constexpr int statuscannotrun = 4;   // the trainer cannot be started, or a file not written
constexpr int statusnomemory = 5;

const cli::program description = {
    "gridtrain",
    "[-j N] LINES SETDIR IMAGE GRID",
    {{"LINES", "the line list of latticeplot, the rough lines the training files belong to"},
     {"SETDIR", "the folder of setcut's numbered training files list-1.svm, list-2.svm, ..."},
     {"IMAGE", "plain PGM (P2) image whose frame the line positions are taken in"},
     {"GRID", "written: one trained line per line, \"h|v x y r position\""},
     {"-j N", "trainers run at a time, 1 to 4096 (one per processor unless given)"}},
    statusnomemory,
    statuscannotrun,
};

// The line of a trained model, or false when the model cannot be read.
bool modelline(const std::string& path, boundeq::equation& line) {
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return false;
  boundeq::linesums sums;
  boundeq::readfault fault;
  boundeq::model read = boundeq::makeline(in, sums, fault);
  std::fclose(in);
  if (read != boundeq::model::read) return false;
  line = boundeq::scaleline(sums);
  return true;
}

// The files of training file `index` (from 0): the set moved to its origin, which svm-train
// reads, its model and the trainer's log. svm-train would take a path beginning with - for an
// option.
struct trainingfiles {
  std::string set, moved, model, log;
  trainingfiles(const char* setdir, std::size_t index) {
    set = setcut::listpath(setdir, static_cast<std::int64_t>(index + 1));
    const std::string operand = set[0] == '-' ? "./" + set : set;
    moved = operand + ".moved";
    model = moved + ".model";
    log = operand + ".log";
  }
};

// Plans every line and writes the moved sets of those to train; false when one cannot be
// written, told.
bool plan(const char* setdir, const segmentfamilies& f, std::vector<gridtrain::lineplan>& plans,
          std::vector<processes::job>& jobs) {
  const std::size_t lines = f.horizontal.size() + f.vertical.size();
  for (std::size_t i = 0; i < lines; ++i) {
    const trainingfiles files(setdir, i);
    std::string text;
    if (!readtext(files.set.c_str(), text)) text.clear();
    plans.push_back(gridtrain::planline(text));
    if (plans.back().what != gridtrain::verdict::trained) continue;
    textout moved = textout::create(files.moved.c_str());
    moved.put(plans.back().moved);
    if (!cli::finishfile(moved, files.moved.c_str())) return false;
    std::string().swap(plans.back().moved);
    jobs.push_back(
        {i,
         {"svm-train", "-q", "-t", "0", "-e", gridtrain::tolerance, files.moved, files.model},
         files.log,
         files.log});
  }
  return true;
}

int run(int argc, char** argv) {
  pooldriver::commandline line;
  if (!pooldriver::parse(argc, argv, 4, line)) {
    cli::usage();
    return statusarguments;
  }
  const char* const lines = line.operands[0];
  const char* const setdir = line.operands[1];
  const char* const imagepath = line.operands[2];
  const char* const gridpath = line.operands[3];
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

  std::vector<gridtrain::lineplan> plans;
  std::vector<processes::job> jobs;
  if (!plan(setdir, f, plans, jobs)) return statuscannotrun;
  std::vector<gridtrain::lineresult> results(plans.size());
  for (std::size_t i = 0; i < plans.size(); ++i) {
    results[i].what = plans[i].what;
    results[i].line.family =
        i < f.horizontal.size() ? linefamily::horizontal : linefamily::vertical;
  }

  const bool terminal = ::isatty(2) == 1;
  std::size_t finished = 0;
  std::fprintf(stderr, "gridtrain: training %zu lines, %u at a time\n", jobs.size(), line.parallel);
  auto done = [&](std::size_t index, int status) {
    boundeq::equation model{};
    results[index].what = gridtrain::verdict::failed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        modelline(trainingfiles(setdir, index).model, model)) {
      results[index] = gridtrain::placeline(results[index].line.family, model, plans[index].middle,
                                            header.rows, header.columns);
    }
    ++finished;
    if (terminal)
      std::fprintf(stderr, "\rgridtrain: training %zu of %zu lines", finished, jobs.size());
  };
  const bool ran = pooldriver::runall(jobs, line.parallel, done);
  if (terminal && !jobs.empty()) std::fputc('\n', stderr);
  if (!ran) return statuscannotrun;

  textout grid = textout::create(gridpath);
  for (const gridtrain::lineresult& result : results) {
    if (result.what == gridtrain::verdict::trained) writegridline(grid, result.line);
  }
  if (!cli::finishfile(grid, gridpath)) return statuscannotrun;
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
  return pooldriver::guardedmain(argc, argv, description, run);
}
