// setbands [-j N] GROUPLIST LINELIST
//
// Writes on standard output the training-set stream of GROUPLIST and LINELIST trimmed as settrim
// trims it, by running sidelabel on bands of the rough grid, N at a time (default: one per
// processor), each with the groups near its band only. Inputs the bands cannot serve exactly
// go to one sidelabel run on the whole, trimmed as it streams in.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "linelist.h"
#include "pipeline.h"
#include "pooldriver.h"
#include "setbands.h"
#include "settrim.h"
#include "sidelabel.h"
#include "textfile.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;  // the line list cannot be read, though sidelabel read it
constexpr int statuswritefailed = 5;
constexpr int statusnomemory = 6;
constexpr int statuscannotrun = 7;  // no temporary folder, sidelabel not started or killed

const char* const builder = "sidelabel";

const cli::program description = {
    "setbands",
    "[-j N] GROUPLIST LINELIST",
    {{"-j N", "run at most N sidelabel processes at a time (default: one per processor)"},
     {"GROUPLIST", "the group list of spotbox"},
     {"LINELIST", "the line list of latticeplot, positions increasing within each family"}},
    statusnomemory,
    statuswritefailed,
};

struct arguments {
  unsigned parallel = 0;
  const char* groups = nullptr;
  const char* lines = nullptr;
};

bool parseargs(int argc, char** argv, arguments& a) {
  pooldriver::commandline line;
  if (!pooldriver::parse(argc, argv, 2, line)) return false;
  a.parallel = line.parallel;
  a.groups = line.operands[0];
  a.lines = line.operands[1];
  return true;
}

using pooldriver::tempfolder;

template <typename Records, typename Read>
bool readinput(const char* path, Records& records, Read read) {
  std::FILE* in = std::fopen(path, "r");
  if (in == nullptr) return false;
  const bool complete = read(in, records);
  std::fclose(in);
  return complete;
}

// The status to end with after sidelabel ended with wait status `status` and said `errors`:
// its own status and message when it failed, statusok when it did not.
int builderstatus(int status, const std::string& errors) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return statusok;
    std::string said;
    const std::string messages =
        readtext(errors.c_str(), said) ? setbands::messages(said, builder) : std::string();
    if (!messages.empty()) {
      std::fputs(messages.c_str(), stderr);
    } else {
      cli::complain("%s failed with status %d and said nothing", builder, WEXITSTATUS(status));
    }
    return WEXITSTATUS(status);
  }
  cli::complain("%s ended by signal %d", builder, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return statuscannotrun;
}

// One sidelabel run on the whole input, its stream trimmed as it comes.
// `lineserror` is the errno of reading the line list here, 0 when it was read.
int runwhole(const std::string& sidelabel, const arguments& a, int lineserror,
             const std::vector<settrim::window>& windows, const tempfolder& folder, textout& out) {
  const std::string errors = folder.path("whole.err");
  int stream = -1;
  const pid_t pid = processes::startpiped({sidelabel, a.groups, a.lines}, errors, stream);
  if (pid < 0 && errno == ENOSPC) {
    cli::complain("no room for the messages of %s in %s: %s", sidelabel.c_str(), errors.c_str(),
                  std::strerror(ENOSPC));
    return statuscannotrun;
  }
  if (pid < 0) {
    cli::complain("cannot run %s: %s", sidelabel.c_str(), std::strerror(errno));
    return statuscannotrun;
  }
  std::FILE* in = ::fdopen(stream, "r");
  const bool complete = in != nullptr && settrim::trim(in, windows, out);
  const int readerror = errno;
  if (in != nullptr) std::fclose(in);
  const int status = processes::wait(pid);
  processes::releaseroom(errors);
  if (status < 0) {
    cli::complain("cannot wait for %s: %s", sidelabel.c_str(), std::strerror(errno));
    return statuscannotrun;
  }
  const int ended = builderstatus(status, errors);
  if (ended != statusok) return ended;
  if (!complete) {
    cli::complain("cannot read the stream of %s: %s", sidelabel.c_str(), std::strerror(readerror));
    return statuscannotrun;
  }
  if (lineserror != 0) {
    cli::cannotread(a.lines, lineserror);
    return statusbadinput;
  }
  return statusok;
}

// sidelabel on every band, N at a time; each band's own blocks are trimmed and written as soon
// as the bands before it are.
int runbands(const std::string& sidelabel, const arguments& a, const segmentfamilies& f,
             const std::vector<group>& groups, const std::vector<settrim::window>& windows,
             const tempfolder& folder, textout& out) {
  using namespace setbands;
  const std::vector<band> all = bands(f, bandsize(windows.size(), a.parallel));
  std::vector<processes::job> jobs;
  std::vector<std::size_t> skipped;
  const grouporder order = ordergroups(groups);
  for (std::size_t k = 0; k < all.size(); ++k) {
    const bandinput in = bandinputs(f, groups, order, windows, all[k]);
    const std::string name = "band-" + std::to_string(k);
    textout grouplist = textout::create(folder.path(name + ".groups").c_str());
    writegroups(grouplist, in.groups);
    textout linelist = textout::create(folder.path(name + ".lines").c_str());
    for (const segment& s : in.segments) writeexactsegment(linelist, s);
    if (!grouplist.isopen() || !grouplist.finish() || !linelist.isopen() || !linelist.finish()) {
      cli::complain("cannot write the band files in the temporary folder: %s",
                    std::strerror(grouplist.error() != 0 ? grouplist.error() : linelist.error()));
      return statuscannotrun;
    }
    jobs.push_back({k,
                    {sidelabel, folder.path(name + ".groups"), folder.path(name + ".lines")},
                    folder.path(name + ".out"),
                    folder.path(name + ".err")});
    skipped.push_back(in.skipped);
  }

  std::vector<int> statuses(all.size());
  inorder turns(all.size());
  int failure = statusok;
  auto write = [&](std::size_t k) {
    failure = builderstatus(statuses[k], jobs[k].errors);
    if (failure != statusok) return;
    std::string stream;
    if (!readtext(jobs[k].output.c_str(), stream) ||
        !copyownblocks(stream, skipped[k], all[k].count, &windows[firstblock(f, all[k])], out)) {
      cli::complain("the stream of %s for a band is incomplete", sidelabel.c_str());
      failure = statuscannotrun;
    }
    std::error_code ignored;
    for (const char* part : {".groups", ".lines", ".out", ".err"}) {
      std::filesystem::remove(folder.path("band-" + std::to_string(k) + part), ignored);
    }
  };
  // After the first failure no more bands start: its message is the one to tell.
  auto done = [&](std::size_t k, int status) {
    statuses[k] = status;
    for (std::size_t ready : turns.ended(k)) {
      if (failure == statusok) write(ready);
    }
    return failure == statusok;
  };
  if (!pooldriver::runall(jobs, a.parallel, done)) return statuscannotrun;
  return failure;
}

int run(int argc, char** argv) {
  arguments a;
  if (!parseargs(argc, argv, a)) {
    cli::usage();
    return statususage;
  }
  std::vector<segment> segments;
  const bool linesread = readinput(a.lines, segments, readsegments);
  const int lineserror = errno;
  std::vector<group> groups;
  const bool groupsread = readinput(a.groups, groups, sidelabel::readgroups);
  const segmentfamilies f = splitfamilies(segments);
  const std::vector<settrim::window> windows = settrim::windows(f);

  const tempfolder folder("setbands");
  if (!folder.made()) {
    cli::complain("cannot create a temporary folder: %s", std::strerror(folder.error()));
    return statuscannotrun;
  }
  const std::string sidelabel = pooldriver::beside(builder);
  textout out(1);
  const int status = linesread && groupsread && setbands::splittable(segments, f)
                         ? runbands(sidelabel, a, f, groups, windows, folder, out)
                         : runwhole(sidelabel, a, linesread ? 0 : lineserror, windows, folder, out);
  if (status != statusok) return status;
  return cli::finishoutput(out) ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return pooldriver::guardedmain(argc, argv, description, run);
}
