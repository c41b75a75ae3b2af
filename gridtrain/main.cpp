// gridtrain [-j N] LINES SETDIR IMAGE GRID
//
// Trains a linear model on every numbered training file SETDIR/list-K.svm that the splitter
// wrote for the rough lines of LINES, N trainers at a time (default: one per processor), and
// writes the separating lines to the grid file GRID, positions taken in IMAGE's frame.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boundeq.h"
#include "cli.h"
#include "gridtrain.h"
#include "linelist.h"
#include "pgm.h"
#include "processes.h"
#include "setcut.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusdone = 0;
constexpr int statusarguments = 1;
constexpr int statuscannotread = 2;  // LINES cannot be opened, or IMAGE is no image with pixels
constexpr int statusnoline = 3;      // no line could be trained at all
constexpr int statuscannotrun = 4;   // the trainer cannot be started, or the grid not written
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

struct arguments {
  unsigned parallel = 0;
  const char* lines = nullptr;
  const char* setdir = nullptr;
  const char* image = nullptr;
  const char* grid = nullptr;
};

bool parseargs(int argc, char** argv, arguments& a) {
  const int first = processes::takeparallel(argc, argv, a.parallel);
  if (first < 0 || argc - first != 4) return false;
  a.lines = argv[first];
  a.setdir = argv[first + 1];
  a.image = argv[first + 2];
  a.grid = argv[first + 3];
  return true;
}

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

int run(int argc, char** argv) {
  arguments a;
  if (!parseargs(argc, argv, a)) {
    cli::usage();
    return statusarguments;
  }
  std::FILE* linefile = std::fopen(a.lines, "r");
  if (!linefile) {
    cli::complain("cannot open %s: %s", a.lines, std::strerror(errno));
    return statuscannotread;
  }
  std::vector<segment> segments;
  readsegments(linefile, segments);
  std::fclose(linefile);
  const segmentfamilies f = splitfamilies(segments);

  pgminput image;
  pgmheader header;
  if (readpgmheader(a.image, image, header) != pgmread::ok || header.rows <= 0 ||
      header.columns <= 0) {
    cli::complain("%s is not a readable plain PGM image", a.image);
    return statuscannotread;
  }

  const std::size_t blocks = f.horizontal.size() + f.vertical.size();
  std::vector<gridtrain::lineresult> results(blocks);
  std::vector<processes::job> jobs;
  for (std::size_t i = 0; i < blocks; ++i) {
    results[i].line.family =
        i < f.horizontal.size() ? linefamily::horizontal : linefamily::vertical;
    std::string set = setcut::listpath(a.setdir, static_cast<std::int64_t>(i + 1));
    std::string text;
    if (!readtext(set.c_str(), text) || !gridtrain::bothclasses(text)) {
      results[i].what = gridtrain::verdict::oneclass;
      continue;
    }
    const std::string log = set + ".log";
    // svm-train would take a path beginning with - for an option.
    const std::string operand = set[0] == '-' ? "./" + set : set;
    jobs.push_back({i, {"svm-train", "-q", "-t", "0", operand, operand + ".model"}, log, log});
  }

  const bool terminal = ::isatty(2) == 1;
  std::size_t finished = 0;
  std::fprintf(stderr, "gridtrain: training %zu lines, %u at a time\n", jobs.size(), a.parallel);
  auto done = [&](std::size_t index, int status) {
    gridtrain::lineresult& result = results[index];
    boundeq::equation line{};
    std::string model = setcut::listpath(a.setdir, static_cast<std::int64_t>(index + 1)) + ".model";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && modelline(model, line)) {
      result.line.x = line.x;
      result.line.y = line.y;
      result.line.r = line.r;
      result.what = gridtrain::position(result.line.family, line.x, line.y, line.r, header.rows,
                                        header.columns, result.line.position)
                        ? gridtrain::verdict::trained
                        : gridtrain::verdict::noline;
    }
    ++finished;
    if (terminal)
      std::fprintf(stderr, "\rgridtrain: training %zu of %zu lines", finished, jobs.size());
  };
  std::string error;
  bool ran = processes::runall(jobs, a.parallel, done, error);
  if (terminal && !jobs.empty()) std::fputc('\n', stderr);
  if (!ran) {
    cli::complain("%s", error.c_str());
    return statuscannotrun;
  }

  std::size_t trained = 0, oneclass = 0, failed = 0;
  textout grid = textout::create(a.grid);
  for (const gridtrain::lineresult& result : results) {
    switch (result.what) {
      case gridtrain::verdict::trained:
        ++trained;
        writegridline(grid, result.line);
        break;
      case gridtrain::verdict::oneclass:
        ++oneclass;
        break;
      case gridtrain::verdict::failed:
      case gridtrain::verdict::noline:
        ++failed;
        break;
    }
  }
  if (!grid.isopen() || !grid.finish()) {
    cli::cannotwrite(a.grid, grid.error());
    return statuscannotrun;
  }
  std::fprintf(stderr, "gridtrain: %zu lines trained", trained);
  if (oneclass > 0) std::fprintf(stderr, ", %zu border lines without spots on one side", oneclass);
  if (failed > 0) std::fprintf(stderr, ", %zu trainings failed", failed);
  std::fputc('\n', stderr);
  if (trained == 0) {
    cli::complain("no line could be trained");
    return statusnoline;
  }
  return statusdone;
}

}  // namespace

int main(int argc, char** argv) {
  processes::catchstops();
  const int status = cli::guardedmain(argc, argv, description, run);
  processes::endifstopped();
  return status;
}
