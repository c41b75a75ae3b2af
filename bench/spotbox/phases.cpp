// Times the labelling and measuring phases of spotbox on an image held in memory.
//
//   spotbox_phases IMAGE [REPEATS]
//
// Prints the best time of REPEATS runs (default 5) in milliseconds and the number of groups.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "spotbox.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: spotbox_phases IMAGE [REPEATS]\n");
    return 1;
  }
  const int repeats = argc == 3 ? std::atoi(argv[2]) : 5;
  pgminput in;
  pgmheader header;
  spotgrids image;
  if (readpgmheader(argv[1], in, header) != pgmread::ok ||
      !allocategrids(image, header.rows, header.columns)) {
    std::fprintf(stderr, "spotbox_phases: cannot read %s\n", argv[1]);
    return 1;
  }
  readpgmpixels(in, image.image(), header.rows, header.columns);
  const std::size_t cells =
      static_cast<std::size_t>(image.stride) * (static_cast<std::size_t>(header.rows) + 2);

  double best = 1e300;
  std::size_t groups = 0;
  for (int i = 0; i < repeats; ++i) {
    spotgrids g;
    allocategrids(g, header.rows, header.columns);
    std::memcpy(g.cells.get(), image.cells.get(), cells * sizeof(std::int32_t));
    const auto start = std::chrono::steady_clock::now();
    grouping labelled = creategroups(g);
    findgrouplimits(g, labelled.groups);
    const auto stop = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    groups = labelled.groups.size();
  }
  std::printf("%.1f ms %zu groups\n", best, groups);
  return 0;
}
