// Reads a group list on standard input with one of the two readers, fits it as sizefit does and
// prints the mean and deviation, so that the hand-written scanner can be timed against the
// plain fscanf loop in the same run.
//
//   sizefitread scanner|fscanf

#include <cstdio>
#include <cstring>

#include "groupscan.h"
#include "histogram.h"

int main(int argc, char** argv) {
  const bool plain = argc == 2 && std::strcmp(argv[1], "fscanf") == 0;
  if (argc != 2 || (!plain && std::strcmp(argv[1], "scanner") != 0)) {
    std::fprintf(stderr, "usage: sizefitread scanner|fscanf\n");
    return 1;
  }
  sizefit::takensizes taken =
      plain ? sizefit::takesizes(stdin, sizefit::bounds{}) : sizefit::takesizes(0, {});
  if (taken.sizes.empty()) return 1;
  sizefit::sortsizes(taken.sizes);
  sizefit::data record = sizefit::buildhistogram(taken.sizes);
  sizefit::optimize(record);
  std::printf("%f %f\n", record.mean, record.stdev);
  return 0;
}
