// Writes a grey spot-grid image on standard output: Gaussian spots on a regular grid over a
// dark background, with a little noise. The same arguments give the same image.
//
//   gaussgrid WIDTH HEIGHT ROWPERIOD COLUMNPERIOD ROWOFFSET COLUMNOFFSET [SIGMA [NOISE [SEED]]]
//
// Spot centres lie at rows ROWOFFSET + k ROWPERIOD and columns COLUMNOFFSET + l COLUMNPERIOD
// (0 is the top left pixel). Grey levels run from 20 (background) to about 220 (a spot centre);
// NOISE (default 4) is the largest deviation of the uniform noise; SIGMA defaults to a fifth of
// the smaller period.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "textout.h"

namespace {

// The brightness profile along one axis: the sum of the Gaussians of every spot centre.
std::vector<double> profile(long n, double period, double offset, double sigma) {
  std::vector<double> v(static_cast<std::size_t>(n), 0.0);
  const double first = offset - std::ceil((offset + 5 * sigma) / period) * period;
  for (long k = 0; k < n; ++k) {
    for (double centre = first; centre < static_cast<double>(n) + 5 * sigma; centre += period) {
      const double d = static_cast<double>(k) - centre;
      v[static_cast<std::size_t>(k)] += std::exp(-d * d / (2 * sigma * sigma));
    }
  }
  return v;
}

// splitmix64: a small generator with a fixed sequence for every seed.
std::uint64_t next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || argc > 10) {
    std::fprintf(stderr,
                 "usage: gaussgrid WIDTH HEIGHT ROWPERIOD COLUMNPERIOD ROWOFFSET COLUMNOFFSET "
                 "[SIGMA [NOISE [SEED]]]\n");
    return 1;
  }
  const long width = std::atol(argv[1]), height = std::atol(argv[2]);
  const double rowperiod = std::strtod(argv[3], nullptr);
  const double columnperiod = std::strtod(argv[4], nullptr);
  const double rowoffset = std::strtod(argv[5], nullptr);
  const double columnoffset = std::strtod(argv[6], nullptr);
  const double sigma =
      argc > 7 ? std::strtod(argv[7], nullptr) : std::min(rowperiod, columnperiod) / 5;
  const long noise = argc > 8 ? std::atol(argv[8]) : 4;
  std::uint64_t state = argc > 9 ? std::strtoull(argv[9], nullptr, 10) : 1;
  if (width < 1 || height < 1 || !(rowperiod > 0) || !(columnperiod > 0) || !(sigma > 0) ||
      noise < 0) {
    std::fprintf(stderr, "gaussgrid: sizes and periods must be positive\n");
    return 1;
  }
  const std::vector<double> down = profile(height, rowperiod, rowoffset, sigma);
  const std::vector<double> across = profile(width, columnperiod, columnoffset, sigma);
  textout out(1);
  out.put("P2\n");
  out.putint(width), out.put(' '), out.putint(height), out.put("\n255\n");
  const std::uint64_t span = static_cast<std::uint64_t>(2 * noise + 1);
  for (double d : down) {
    for (double a : across) {
      const long jitter = static_cast<long>(next(state) % span) - noise;
      const long v = std::lround(20 + 200 * d * a) + jitter;
      out.putint(std::clamp(v, 0L, 255L));
      out.put('\n');
    }
  }
  return out.finish() ? 0 : 1;
}
