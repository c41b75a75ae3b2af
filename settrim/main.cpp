// settrim LINES: copies the training-set stream from standard input to standard output, each
// block keeping only the points within a period and a half of its rough line in LINES.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "linelist.h"
#include "settrim.h"
#include "textout.h"

namespace {

constexpr int statusdone = 0;
constexpr int statusarguments = 1;   // not exactly one argument
constexpr int statuscannotopen = 2;  // LINES cannot be opened
constexpr int statusinout = 3;       // LINES, the stream or standard output failed part way
constexpr int statusnomemory = 4;

const cli::program description = {
    "settrim",
    "LINES < STREAM > TRIMMED",
    {{"LINES", "the line list of latticeplot whose rough lines the blocks belong to"},
     {"STREAM", "the training-set stream of sidelabel, on standard input"},
     {"TRIMMED", "the stream with only the points near each block's line, on standard output"}},
    statusnomemory,
    statusinout,
};

int run(int argc, char** argv) {
  if (argc != 2) {
    cli::usage();
    return statusarguments;
  }
  const char* linespath = argv[1];
  std::FILE* lines = std::fopen(linespath, "r");
  if (!lines) {
    cli::complain("cannot open %s: %s", linespath, std::strerror(errno));
    return statuscannotopen;
  }
  std::vector<segment> segments;
  const bool read = readsegments(lines, segments);
  std::fclose(lines);
  if (!read) {
    cli::complain("cannot read %s", linespath);
    return statusinout;
  }

  textout out(1);
  const bool complete = settrim::trim(stdin, settrim::windows(splitfamilies(segments)), out);
  if (!complete) {
    cli::cannotread("standard input", errno);
    return statusinout;
  }
  if (!cli::finishoutput(out)) return statusinout;
  return statusdone;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
