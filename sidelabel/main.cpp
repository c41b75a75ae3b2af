// sidelabel GROUPLIST LINELIST
//
// Writes the training-set stream on standard output: for every horizontal segment of the line
// list, then every vertical one, the group centres on either side labelled -1 and +1 and the
// points on the midlines to the neighbouring segments, each block ended by "----". The segments
// are listed on the error stream first.

#include <cstdio>
#include <cstring>

#include "linelist.h"
#include "sidelabel.h"
#include "textout.h"

namespace {

constexpr int normalend = 0;
constexpr int wrongargumentcount = 1;
constexpr int cannotread = 2;  // an input that cannot be opened, or fails while being read
constexpr int notsorted = 3;
constexpr int nomidlineends = 4;
constexpr int cannotwrite = 5;

// Opens `path` and reads it with `read`; false when it cannot be opened or a read fails.
template <typename Records, typename Read>
bool readfile(const char* path, Records& records, Read read) {
  std::FILE* in = std::fopen(path, "r");
  if (in == nullptr) return false;
  const bool complete = read(in, records);
  std::fclose(in);
  return complete;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sidelabel;
  if (argc != 3) return wrongargumentcount;

  std::vector<group> groups;
  if (!readfile(argv[1], groups, readgroups)) return cannotread;
  std::vector<segment> segments;
  if (!readfile(argv[2], segments, readsegments)) return cannotread;

  const segmentfamilies f = splitfamilies(segments);
  if (!sorted(f)) {
    std::fputs("sidelabel: input not sorted\n", stderr);
    return notsorted;
  }
  if (!hasmidlineends(f)) {
    std::fprintf(stderr, "sidelabel: no %s segment to end the midlines of the %s segments\n",
                 f.vertical.empty() ? "vertical" : "horizontal",
                 f.vertical.empty() ? "horizontal" : "vertical");
    return nomidlineends;
  }

  {
    textout listing(2);
    writelisting(listing, f);
  }
  textout out(1);
  writeblocks(out, groups, f);
  if (!out.finish()) {
    std::fprintf(stderr, "sidelabel: cannot write standard output: %s\n",
                 std::strerror(out.error()));
    return cannotwrite;
  }
  return normalend;
}
