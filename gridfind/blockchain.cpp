// The reference chain of a scan printed as blocks: each block's crop in a work folder of its
// own, WORK/blocks/N, run as a process of gridfind's own beside the others.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chain.h"
#include "processes.h"
#include "summary.h"

namespace gridfind {

namespace {

// The parent and the block's own process must agree on this path: the parent makes the folder, the
// child writes its results and failure.txt there, and the parent reads them back. Block 3 gets
// WORK/blocks/3.
std::string blockfolder(const context& x, const blockcrop& b) {
  return x.work + "/blocks/" + std::to_string(b.number);
}

// What a block's chain said when it failed: the first line of its failure file.
std::string failureof(const std::string& folder) {
  // A file that cannot be opened or is empty leaves `line` empty, which gives the plain "failed".
  std::ifstream in(folder + "/failure.txt");
  std::string line;
  std::getline(in, line);
  return line.empty() ? "failed" : line;
}

}  // namespace

// A returned text means an unreadable list; a missing list is no failure. `blocks` tells run()
// whether to put runblocks() in place of the steps on the whole scan.
std::optional<std::string> runner::readblocks(bool& blocks) {
  std::string why;
  // gridfit writes the list only for a grid in blocks.
  blocks = false;
  struct stat s;
  if (::stat((x_.work + "/blocks.txt").c_str(), &s) != 0) return std::nullopt;
  if (!readblocklist((x_.work + "/blocks.txt").c_str(), blocks_, why))
    return "gridfit's block list cannot be read: " + why;
  blocks = !blocks_.blocks.empty();
  return std::nullopt;
}

std::optional<std::string> runner::runblocks() {
  // mkdir also fails when the folder exists, so this works once per work folder; run() keeps to
  // that with its `blocksrun`.
  if (::mkdir((x_.work + "/blocks").c_str(), 0777) != 0) return "cannot create a work folder";
  for (const blockcrop& b : blocks_.blocks) {
    const std::string folder = blockfolder(x_, b);
    if (::mkdir(folder.c_str(), 0777) != 0 || ::mkdir((folder + "/sets").c_str(), 0777) != 0)
      return "cannot create a work folder for block " + std::to_string(b.number);
  }
  if (std::optional<std::string> failure = runstep(blockcutstep())) return failure;
  const std::size_t count = blocks_.blocks.size();
  // The blocks share -j: as many chains at once as there are processes, each band step of a
  // chain with its share of what is left.
  const unsigned parallel = static_cast<unsigned>(std::min<std::size_t>(x_.jobs, count));
  tell("the chain on each of the " + std::to_string(count) + " blocks, " +
       std::to_string(parallel) + " at a time");
  processes::children blocks;
  std::vector<int> ids(count, -1);
  std::size_t next = 0, running = 0;
  double cpu = 0;
  const auto started = std::chrono::steady_clock::now();
  std::string failure;
  while (!processes::stopped() && (next < count || running > 0)) {
    while (next < count && running < parallel) {
      const blockcrop& b = blocks_.blocks[next];
      context own = x_;
      own.work = blockfolder(x_, b);
      // The chain takes the crop for its whole scan. With `channel` empty, the {channel} token
      // expands to no words.
      own.scan = own.shown = own.work + "/crop.pgm";
      own.channel.clear();
      own.jobs = std::max(1u, x_.jobs / parallel);
      // The child works on its own copy of the context, and nothing it changes in memory reaches
      // the parent, so a failure is handed over through failure.txt.
      ids[next++] = blocks.fork(
          [own]() mutable {
            settalk(talk::quiet);
            timesfile none;
            runner chain(own, none);
            const std::optional<std::string> stop = chain.runsteps(blockchain());
            if (!stop) return 0;
            writewhole(own.work + "/failure.txt", *stop + "\n");
            return 1;
          },
          failure);
      if (ids[next - 1] < 0) return failure;
      ++running;
    }
    processes::pipeend end;
    if (blocks.waitany(end) < 0) break;
    --running;
    // Processor time adds up over the chains while wall time is taken once around the loop: three
    // chains of 10 s side by side record 30 s against about 10 s.
    cpu += end.cpu;
  }
  // A stop leaves the loop with blocks unfinished, so it is tested before the files are; otherwise
  // a block cut short would be reported as failing by itself.
  if (processes::stopped()) return "stopped";
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
  if (!times_.record("blocks", wall.count(), cpu)) return "cannot append to the times file";
  for (const blockcrop& b : blocks_.blocks) {
    struct stat s;
    const std::string folder = blockfolder(x_, b);
    if (::stat((folder + "/failure.txt").c_str(), &s) == 0)
      return "block " + std::to_string(b.number) + ": the chain " + failureof(folder);
    // A chain killed by a signal writes no failure.txt; the missing result gives it away.
    if (::stat((folder + "/grid-svm.txt").c_str(), &s) != 0)
      return "block " + std::to_string(b.number) + ": the chain left no lines";
  }
  if (std::optional<std::string> uncopied = takeperiods()) return uncopied;
  return runstep(blockjoinstep());
}

// Copies the frame files of the first block whose four lattice steps equal the whole grid's
// exactly, with no tolerance. The steps that would write them in WORK were skipped for a grid in
// blocks.
std::optional<std::string> runner::takeperiods() {
  lattice whole;
  std::string why;
  if (!readlattice((x_.work + "/lattice.txt").c_str(), whole, why)) return why;
  for (const blockcrop& b : blocks_.blocks) {
    const lattice& g = b.grid;
    if (g.rowsteprow != whole.rowsteprow || g.rowstepcolumn != whole.rowstepcolumn ||
        g.columnsteprow != whole.columnsteprow || g.columnstepcolumn != whole.columnstepcolumn)
      continue;
    for (const char* name : {"plotargs.txt", "periods-rows.txt", "periods-columns.txt"}) {
      const std::string from = blockfolder(x_, b) + "/" + name;
      std::error_code failed;
      // A file the block does not have is passed over. copy_file without options refuses to
      // overwrite, so WORK must not hold a file of that name yet.
      if (std::filesystem::exists(from, failed) &&
          !std::filesystem::copy_file(from, x_.work + "/" + name, failed))
        return "cannot copy " + from;
    }
    return std::nullopt;
  }
  return "no block has the lattice of " + x_.work + "/lattice.txt";
}

}  // namespace gridfind
