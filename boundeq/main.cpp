// boundeq: reads a two-class linear model on standard input and prints its separating line as
// "x=<x>", "y=<y>", "r=<r>", the line x * column + y * row + r = 0.

#include <cstdio>
#include <cstring>

#include "boundeq.h"
#include "textout.h"

int main() {
  boundeq::linesums sums = boundeq::makeline(stdin);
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
    return boundeq::statusinout;
  }
  return boundeq::statusdone;
}
