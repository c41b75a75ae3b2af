// sidelabel GROUPLIST LINELIST
//
// Writes the training-set stream on standard output: for every horizontal segment of the line
// list, then every vertical one, the group centres on either side labelled -1 and +1 and the
// points on the midlines to the neighbouring segments, each block ended by "----". The segments
// are listed on the error stream first.

#include <cerrno>
#include <cstdio>

#include "cli.h"
#include "linelist.h"
#include "sidelabel.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;     // not two arguments
constexpr int statusbadinput = 2;  // an input that cannot be opened, or fails while being read
constexpr int statusnotsorted = 3;
constexpr int statusnomidlineends = 4;
constexpr int statuswritefailed = 5;
constexpr int statusnomemory = 6;

const cli::program description = {
    "sidelabel",
    "GROUPLIST LINELIST",
    {{"GROUPLIST", "the group list of spotbox"},
     {"LINELIST", "the line list of latticeplot, positions increasing within each family"}},
    statusnomemory,
    statuswritefailed,
};

// Opens `path` and reads it with `read`; false, with the reason told, when it cannot be opened
// or a read fails.
template <typename Records, typename Read>
bool readfile(const char* path, Records& records, Read read) {
  std::FILE* in = std::fopen(path, "r");
  if (in == nullptr) {
    cli::cannotread(path, errno);
    return false;
  }
  const bool complete = read(in, records);
  const int error = errno;
  std::fclose(in);
  if (!complete) cli::cannotread(path, error);
  return complete;
}

int run(int argc, char** argv) {
  using namespace sidelabel;
  if (argc != 3) {
    cli::usage();
    return statususage;
  }

  std::vector<group> groups;
  if (!readfile(argv[1], groups, readgroups)) return statusbadinput;
  std::vector<segment> segments;
  if (!readfile(argv[2], segments, readsegments)) return statusbadinput;

  const segmentfamilies f = splitfamilies(segments);
  if (!sorted(f)) {
    cli::complain("input not sorted");
    return statusnotsorted;
  }
  if (!hasmidlineends(f)) {
    cli::complain("no %s segment to end the midlines of the %s segments",
                  f.vertical.empty() ? "vertical" : "horizontal",
                  f.vertical.empty() ? "horizontal" : "vertical");
    return statusnomidlineends;
  }

  {
    textout listing(2);
    writelisting(listing, f);
  }
  textout out(1);
  writeblocks(out, groups, f);
  return cli::finishoutput(out) ? statusok : statuswritefailed;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
