// settrim LINES: copies the training-set stream from standard input to standard output, each
// block keeping only the points within a period and a half of its rough line in LINES.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "linelist.h"
#include "settrim.h"
#include "textout.h"

namespace {

constexpr int statusdone = 0;
constexpr int statusarguments = 1;
constexpr int statuscannotopen = 2;
constexpr int statusinout = 3;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: settrim LINES < STREAM > TRIMMED\n");
    return statusarguments;
  }
  std::FILE* lines = std::fopen(argv[1], "r");
  if (!lines) {
    std::fprintf(stderr, "settrim: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return statuscannotopen;
  }
  std::vector<segment> segments;
  bool read = readsegments(lines, segments);
  std::fclose(lines);
  if (!read) {
    std::fprintf(stderr, "settrim: cannot read %s\n", argv[1]);
    return statusinout;
  }

  textout out(1);
  bool complete = settrim::trim(stdin, settrim::windows(splitfamilies(segments)), out);
  if (!complete) {
    std::fprintf(stderr, "settrim: cannot read standard input: %s\n", std::strerror(errno));
    return statusinout;
  }
  if (!out.finish()) {
    std::fprintf(stderr, "settrim: cannot write standard output: %s\n", std::strerror(out.error()));
    return statusinout;
  }
  return statusdone;
}
