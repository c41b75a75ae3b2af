// Writes a group list on standard output: COUNT groups of 7 x 7 pixels with centres spread
// evenly at random over an image of WIDTH x HEIGHT pixels, in the order a scan would find them.
//
//   groupgen COUNT WIDTH HEIGHT SEED

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "textout.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: groupgen COUNT WIDTH HEIGHT SEED\n");
    return 1;
  }
  const long count = std::atol(argv[1]), width = std::atol(argv[2]), height = std::atol(argv[3]);
  if (count < 0 || width < 8 || height < 8) {
    std::fprintf(stderr, "groupgen: the image must be at least 8 x 8\n");
    return 1;
  }
  std::mt19937 random(static_cast<unsigned>(std::atol(argv[4])));
  std::uniform_int_distribution<long> row(3, height - 4), column(3, width - 4);
  std::vector<std::pair<long, long>> centres;
  for (long i = 0; i < count; ++i) centres.emplace_back(row(random), column(random));
  std::sort(centres.begin(), centres.end());

  textout out(1);
  long label = 1;
  for (const auto& [r, c] : centres) {
    out.putint(label), out.put(' ');
    out.putint(r - 3), out.put(' '), out.putint(c - 3), out.put(' ');
    out.putint(r + 3), out.put(' '), out.putint(c + 3), out.put(' ');
    out.putint(r), out.put(' '), out.putint(c), out.put(' ');
    out.putg(std::sqrt(72.0)), out.put(" 1 \n");
    label += 7;
  }
  return out.finish() ? 0 : 1;
}
