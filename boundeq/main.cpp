// boundeq: reads a two-class linear model on standard input and prints its separating line as
// "x=<x>", "y=<y>", "r=<r>", the line x * column + y * row + r = 0.

#include <cstdio>
#include <cstring>

#include "boundeq.h"
#include "textout.h"

namespace {

// A model cut short or not fitting its header is no failure of the program itself.
constexpr int statusdone = 0;
constexpr int statusinout = 1;  // standard input or standard output failed

}  // namespace

int main() {
  boundeq::linesums sums;
  switch (boundeq::makeline(stdin, sums)) {
    case boundeq::model::read:
      break;
    case boundeq::model::cut:
    case boundeq::model::mismatch:
      return statusdone;
    case boundeq::model::failed:
      return statusinout;
  }
  boundeq::equation line = boundeq::scaleline(sums);

  textout out(1);
  out.put("x=");
  out.putf(line.x, 6);
  out.put("\ny=");
  out.putf(line.y, 6);
  out.put("\nr=");
  out.putf(line.r, 6);
  out.put('\n');
  if (!out.finish()) {
    std::fprintf(stderr, "boundeq: cannot write standard output: %s\n", std::strerror(out.error()));
    return statusinout;
  }
  return statusdone;
}
