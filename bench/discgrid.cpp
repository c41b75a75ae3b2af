// Writes a binary spot image on standard output: discs of value 255 on a 0 background, one per
// cell of a square grid.
//
//   discgrid WIDTH HEIGHT PERIOD RADIUS

#include <cstdio>
#include <cstdlib>

#include "textout.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: discgrid WIDTH HEIGHT PERIOD RADIUS\n");
    return 1;
  }
  const long width = std::atol(argv[1]), height = std::atol(argv[2]);
  const long period = std::atol(argv[3]), radius = std::atol(argv[4]);
  if (width < 1 || height < 1 || period < 1 || radius < 0) {
    std::fprintf(stderr, "discgrid: sizes must be positive\n");
    return 1;
  }
  textout out(1);
  out.put("P2\n");
  out.putint(width), out.put(' '), out.putint(height), out.put("\n255\n");
  const long centre = period / 2;
  for (long r = 0; r < height; ++r) {
    const long dr = r % period - centre;
    for (long c = 0; c < width; ++c) {
      const long dc = c % period - centre;
      out.put(dr * dr + dc * dc <= radius * radius ? "255\n" : "0\n");
    }
  }
  return out.finish() ? 0 : 1;
}
