// readscan FILE...: reads each scan with the scan reader and prints its size and the sum of its
// pixels, so that a benchmark times the reading alone.

#include <cstdint>
#include <cstdio>

#include "imageread.h"

int main(int argc, char** argv) {
  for (int n = 1; n < argc; ++n) {
    imagefile image;
    const scanread r = readscan(argv[n], image, colourpick::none);
    if (r.status != imageload::ok) {
      std::fprintf(stderr, "readscan: %s\n", r.problem.c_str());
      return 1;
    }
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); ++i) sum += image.pixels[i];
    std::printf("%s: %d x %d, sum %lld\n", argv[n], image.rows, image.columns,
                static_cast<long long>(sum));
  }
  return 0;
}
