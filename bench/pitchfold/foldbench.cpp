// Times one fold of an image by the production kernel and by the per-sample reference, side
// by side, for the row search and the column search, and checks that both give the same bits.
//
//   foldbench [--baseline] IMAGE [PERIOD...]
//
// --baseline keeps the production kernel to the baseline instructions (no AVX2 or AVX-512).
// Prints one line per axis and period: samples, nanoseconds per sample for each kernel, their
// ratio, and the time of a whole repeatevery (kernel, folded image and score).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pgm.h"
#include "pitchfold.h"
#include "referencefold.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point from) {
  return std::chrono::duration<double>(clock_type::now() - from).count();
}

// The number of samples of a fold: positions on the rows times positions on the columns.
double samples(float px, float py) {
  auto positions = [](float p, std::int32_t dim) {
    double n = 0;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(p); ++k)
      for (float d = static_cast<float>(k); d <= pitchfold::lastcoordinate(dim);
           d = pitchfold::advance(d, p))
        n += 1;
    return n;
  };
  return positions(px, pitchfold::xdim) * positions(py, pitchfold::ydim);
}

// The fastest of `runs` folds by `kernel`, in seconds; the cells of the last one in `cells`.
double timefold(pitchfold::foldkernel kernel, float px, float py, int runs,
                std::vector<double>& cells) {
  const std::int32_t rows = static_cast<std::int32_t>(px), columns = static_cast<std::int32_t>(py);
  double best = 1e300;
  for (int k = 0; k < runs; ++k) {
    cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0);
    const clock_type::time_point start = clock_type::now();
    if (!kernel(px, py, gridview<double>(cells.data(), columns), rows, columns)) {
      std::fprintf(stderr, "foldbench: out of memory\n");
      std::exit(1);
    }
    best = std::min(best, seconds(start));
  }
  return best;
}

double timerepeatevery(float px, float py, int runs) {
  textout none(-1);
  double best = 1e300;
  for (int k = 0; k < runs; ++k) {
    pitchfold::failure f;
    const clock_type::time_point start = clock_type::now();
    pitchfold::repeatevery(px, py, nullptr, 0, none, f);
    best = std::min(best, seconds(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--baseline") == 0) {
    pitchfold::limitinstructions(pitchfold::instructions::baseline);
    ++first;
  }
  if (argc <= first) {
    std::fprintf(stderr, "usage: foldbench [--baseline] IMAGE [PERIOD...]\n");
    return 1;
  }
  const char* path = argv[first];
  pgminput in;
  if (readpgmheader(path, in, pitchfold::xdim, pitchfold::ydim, pitchfold::vmax) !=
          pgmread::ok ||
      !pitchfold::allocateimage()) {
    std::fprintf(stderr, "foldbench: cannot read %s\n", path);
    return 1;
  }
  readpgmpixels(in, pitchfold::image, pitchfold::xdim, pitchfold::ydim);
  std::vector<float> periods;
  for (int k = first + 1; k < argc; ++k)
    periods.push_back(static_cast<float>(std::strtod(argv[k], nullptr)));
  if (periods.empty()) periods = {4.0f, 12.5f, 23.703125f, 43.99609375f};

  std::printf("%-7s %12s %10s %14s %14s %8s %16s %s\n", "axis", "period", "samples", "reference ns",
              "production ns", "ratio", "repeatevery ns", "bits");
  const float rows = static_cast<float>(pitchfold::xdim);
  const float columns = static_cast<float>(pitchfold::ydim);
  for (int axis = 0; axis < 2; ++axis) {
    for (float p : periods) {
      const float px = axis == 0 ? p : rows, py = axis == 0 ? columns : p;
      std::vector<double> want, got;
      const double reference = timefold(referencefold, px, py, 2, want);
      const double production = timefold(pitchfold::streamfold, px, py, 15, got);
      const double whole = timerepeatevery(px, py, 15);
      const bool same = want.size() == got.size() &&
                        std::memcmp(want.data(), got.data(), want.size() * sizeof(double)) == 0;
      const double n = samples(px, py);
      std::printf("%-7s %12.6f %10.0f %14.3f %14.3f %8.1f %16.3f %s\n",
                  axis == 0 ? "rows" : "columns", static_cast<double>(p), n, reference * 1e9 / n,
                  production * 1e9 / n, reference / production, whole * 1e9 / n,
                  same ? "same" : "DIFFERENT");
      if (!same) return 2;
    }
  }
  return 0;
}
