// Reads each plain PGM image given, whole, through the reader with the plain number scanner and
// with the fast one, in turns, and prints the best time of each side by side; the two readings
// must give the same values.
//
//   readbench ROUNDS IMAGE...

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pgmscan.h"

namespace {

struct reading {
  std::vector<std::int32_t> values;
  std::int64_t count = 0;
  double seconds = 0;
};

// The header and every pixel of the image at `path`, timed from the opening of the file; the
// memory for the pixels is taken and touched before, as it is the same for both scanners.
bool readwith(const char* path, piecescanner scan, reading& r) {
  pgminput in;
  pgmheader header;
  if (readpgmheader(path, in, header) != pgmread::ok) return false;
  const std::int64_t pixels = pixelcount(header).value_or(0);
  r.values.assign(static_cast<std::size_t>(pixels), 0);
  const auto start = std::chrono::steady_clock::now();
  if (readpgmheader(path, in, header) != pgmread::ok) return false;
  r.count = readpgmvalueswith(in, r.values.data(), pixels, scan);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 2 ? std::atoi(argv[1]) : 0;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: readbench ROUNDS IMAGE...\n");
    return 1;
  }
  std::printf("%-28s %10s %10s %10s %8s\n", "image", "MB", "plain s", "fast s", "speedup");
  for (int f = 2; f < argc; ++f) {
    double best[2] = {1e30, 1e30};
    reading r[2];
    for (int round = 0; round < rounds; ++round) {
      int side = 0;
      for (piecescanner scan : {scanplain, scanpiece}) {
        if (!readwith(argv[f], scan, r[side])) {
          std::fprintf(stderr, "readbench: %s is not a readable plain PGM image\n", argv[f]);
          return 1;
        }
        best[side] = std::min(best[side], r[side].seconds);
        ++side;
      }
      if (r[0].count != r[1].count || r[0].values != r[1].values) {
        std::fprintf(stderr, "readbench: the two readings of %s differ\n", argv[f]);
        return 1;
      }
    }
    std::FILE* file = std::fopen(argv[f], "rb");
    std::fseek(file, 0, SEEK_END);
    const double megabytes = static_cast<double>(std::ftell(file)) / 1e6;
    std::fclose(file);
    std::printf("%-28s %10.1f %10.4f %10.4f %8.2f\n", argv[f], megabytes, best[0], best[1],
                best[0] / best[1]);
  }
  return 0;
}
