// Times one fold of an image by the per-sample reference and by the production kernel on each
// instruction set the processor has, side by side, for the row search and the column search,
// and checks that every kernel gives the same bits as the reference.
//
//   foldbench IMAGE [PERIOD...]
//
// Prints one line per axis and period: samples, nanoseconds per sample for the reference and
// for the production kernel on the baseline instructions, AVX2 and AVX-512 ("-" where the
// processor lacks them), and the time of a whole repeatevery (widest kernel, folded image and
// score).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "pgm.h"
#include "pitchfold.h"
#include "referencefold.h"

namespace {

using clock_type = std::chrono::steady_clock;
using pitchfold::instructions;

constexpr int referenceruns = 2;  // the reference is slow and steady
constexpr int productionruns = 15;

double seconds(clock_type::time_point from) {
  return std::chrono::duration<double>(clock_type::now() - from).count();
}

// The number of samples of a fold: positions on the rows times positions on the columns.
double samples(const pitchfold::image& im, float rowperiod, float columnperiod) {
  auto positions = [](float p, std::int32_t extent) {
    double n = 0;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(p); ++k)
      for (float d = static_cast<float>(k); d <= pitchfold::lastcoordinate(extent);
           d = pitchfold::advance(d, p))
        n += 1;
    return n;
  };
  return positions(rowperiod, im.rows()) * positions(columnperiod, im.columns());
}

// The fastest of `runs` folds by `kernel`, in seconds; the cells of the last one in `cells`.
double timefold(const pitchfold::foldkernel& kernel, float rowperiod, float columnperiod, int runs,
                std::vector<double>& cells) {
  const std::int32_t rows = static_cast<std::int32_t>(rowperiod);
  const std::int32_t columns = static_cast<std::int32_t>(columnperiod);
  double best = 1e300;
  for (int k = 0; k < runs; ++k) {
    cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0);
    const clock_type::time_point start = clock_type::now();
    if (!kernel(rowperiod, columnperiod, gridview<double>(cells.data(), columns), rows, columns)) {
      std::fprintf(stderr, "foldbench: out of memory\n");
      std::exit(1);
    }
    best = std::min(best, seconds(start));
  }
  return best;
}

double timerepeatevery(const pitchfold::source& from, float rowperiod, float columnperiod,
                       int runs) {
  textout none(-1);
  double best = 1e300;
  for (int k = 0; k < runs; ++k) {
    pitchfold::failure f;
    const clock_type::time_point start = clock_type::now();
    pitchfold::repeatevery(from, rowperiod, columnperiod, nullptr, 0, none, f);
    best = std::min(best, seconds(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: foldbench IMAGE [PERIOD...]\n");
    return 1;
  }
  const char* path = argv[1];
  pgminput in;
  pgmheader header;
  std::optional<pitchfold::image> image;
  if (readpgmheader(path, in, header) == pgmread::ok)
    image = pitchfold::image::allocate(header.rows, header.columns);
  if (!image) {
    std::fprintf(stderr, "foldbench: cannot read %s\n", path);
    return 1;
  }
  readpgmpixels(in, image->values(), header.rows, header.columns);
  std::vector<float> periods;
  for (int k = 2; k < argc; ++k)
    periods.push_back(static_cast<float>(std::strtod(argv[k], nullptr)));
  if (periods.empty()) periods = {4.0f, 12.5f, 23.703125f, 43.99609375f};

  const instructions levels[] = {instructions::baseline, instructions::avx2, instructions::avx512};
  std::printf("%-7s %10s %9s %12s %10s %10s %10s %8s %15s %s\n", "axis", "period", "samples",
              "reference ns", "SSE2 ns", "AVX2 ns", "AVX-512 ns", "ratio", "repeatevery ns",
              "bits");
  const float rows = static_cast<float>(image->rows());
  const float columns = static_cast<float>(image->columns());
  for (int axis = 0; axis < 2; ++axis) {
    for (float p : periods) {
      const float rowperiod = axis == 0 ? p : rows, columnperiod = axis == 0 ? columns : p;
      const double n = samples(*image, rowperiod, columnperiod);
      std::vector<double> want, got;
      const double reference =
          timefold(referencefold(*image), rowperiod, columnperiod, referenceruns, want);
      std::printf("%-7s %10.6f %9.0f %12.3f", axis == 0 ? "rows" : "columns",
                  static_cast<double>(p), n, reference * 1e9 / n);
      bool same = true;
      double fastest = reference;
      for (const instructions level : levels) {
        if (level > pitchfold::processorinstructions()) {
          std::printf(" %10s", "-");
          continue;
        }
        pitchfold::streamfold production(*image, level);
        const double took =
            timefold(std::ref(production), rowperiod, columnperiod, productionruns, got);
        fastest = std::min(fastest, took);
        same = same && want.size() == got.size() &&
               std::memcmp(want.data(), got.data(), want.size() * sizeof(double)) == 0;
        std::printf(" %10.3f", took * 1e9 / n);
      }
      pitchfold::streamfold widest(*image);
      const double whole =
          timerepeatevery({*image, std::ref(widest)}, rowperiod, columnperiod, productionruns);
      std::printf(" %8.1f %15.3f %s\n", reference / fastest, whole * 1e9 / n,
                  same ? "same" : "DIFFERENT");
      if (!same) return 2;
    }
  }
  return 0;
}
