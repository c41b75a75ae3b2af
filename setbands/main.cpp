// setbands GROUPLIST LINELIST
//
// Writes on standard output the training-set stream of GROUPLIST and LINELIST trimmed as settrim
// trims it, built here block by block from the groups near each block's line. Inputs that
// cannot be built so exactly (a family of one line, lines in neither family, inputs sidelabel
// refuses) go to one sidelabel run on the whole, trimmed as it streams in.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "linelist.h"
#include "pipeline.h"
#include "pooldriver.h"
#include "processes.h"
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
    "GROUPLIST LINELIST",
    {{"GROUPLIST", "the group list of spotbox"},
     {"LINELIST", "the line list of latticeplot, positions increasing within each family"}},
    statusnomemory,
    statuswritefailed,
};

struct arguments {
  const char* groups = nullptr;
  const char* lines = nullptr;
};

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
  processes::passstopsto(pid);
  std::FILE* in = ::fdopen(stream, "r");
  const bool complete = in != nullptr && settrim::trim(in, windows, out);
  const int readerror = errno;
  if (in != nullptr) std::fclose(in);
  const int status = processes::wait(pid);
  processes::passstopsto(0);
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

int run(int argc, char** argv) {
  if (argc != 3) {
    cli::usage();
    return statususage;
  }
  const arguments a{argv[1], argv[2]};
  std::vector<segment> segments;
  const bool linesread = readinput(a.lines, segments, readsegments);
  const int lineserror = errno;
  std::vector<group> groups;
  const bool groupsread = readinput(a.groups, groups, sidelabel::readgroups);
  const segmentfamilies f = splitfamilies(segments);
  const std::vector<settrim::window> windows = settrim::windows(f);

  textout out(1);
  if (linesread && groupsread && setbands::buildable(segments, f)) {
    setbands::writetrimmed(out, groups, f, windows);
  } else {
    const tempfolder folder("setbands");
    if (!folder.made()) {
      cli::complain("cannot create a temporary folder: %s", std::strerror(folder.error()));
      return statuscannotrun;
    }
    const int status =
        runwhole(pooldriver::beside(builder), a, linesread ? 0 : lineserror, windows, folder, out);
    if (status != statusok) return status;
  }
  return cli::finishoutput(out) ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return pooldriver::guardedmain(argc, argv, description, run);
}
