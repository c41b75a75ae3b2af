// Times the background level and the resampling of one scan into its lattice's frame, by the
// plain formulations and by the program's kernels, side by side, and checks that both give the
// same values.
//
//   kernelbench SCAN LATTICE
//
// Prints the frame's size and, for each pass, milliseconds (fastest of a few runs) for the plain
// way and the kernel, and whether the values agree.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gridwarp.h"
#include "imagefile.h"
#include "lattice.h"
#include "referenceresample.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int runs = 5;

// The fastest of `runs` calls of `pass`, in milliseconds.
template <typename pass>
double fastest(pass&& run) {
  double best = 1e300;
  for (int k = 0; k < runs; ++k) {
    const clock_type::time_point start = clock_type::now();
    run();
    best = std::min(best,
                    std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "kernelbench: usage: kernelbench SCAN LATTICE\n");
    return 1;
  }
  lattice grid;
  normalframe frame;
  std::string why;
  if (!readlattice(argv[2], grid, why) || !normalise(grid, frame)) {
    std::fprintf(stderr, "kernelbench: %s: no frame %s\n", argv[2], why.c_str());
    return 1;
  }
  imagefile scan;
  const imageload loaded = loadimage(argv[1], scan);
  if (loaded != imageload::ok) {
    std::fprintf(stderr, "kernelbench: %s\n", imageloadproblem(loaded, argv[1], scan).c_str());
    return 1;
  }
  const std::int32_t* pixels = scan.pixels.get();
  std::int32_t plainlevel = 0, level = 0;
  double plainlevelms =
      fastest([&] { plainlevel = referencebackgroundlevel(pixels, scan.size()); });
  double levelms = fastest([&] { level = gridwarp::backgroundlevel(pixels, scan.size()); });
  std::vector<std::int32_t> plain, fast;
  double plainms =
      fastest([&] { plain = referenceresample(pixels, scan.rows, scan.columns, frame, level); });
  double fastms =
      fastest([&] { fast = gridwarp::resample(pixels, scan.rows, scan.columns, frame, level); });
  std::printf("scan %dx%d, frame %dx%d\n", scan.rows, scan.columns, frame.rows, frame.columns);
  std::printf("%-16s %10s %10s %s\n", "pass", "plain ms", "kernel ms", "values");
  std::printf("%-16s %10.1f %10.1f %s\n", "backgroundlevel", plainlevelms, levelms,
              plainlevel == level ? "same" : "DIFFERENT");
  std::printf("%-16s %10.1f %10.1f %s\n", "resample", plainms, fastms,
              plain == fast ? "same" : "DIFFERENT");
  return plainlevel == level && plain == fast ? 0 : 1;
}
