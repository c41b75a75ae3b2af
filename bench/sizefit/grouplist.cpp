// Writes a group list on standard output, laid out the way spotbox writes one: nine fields, each
// followed by a blank, per line. The sizes are normally distributed around 50 with deviation 7.
//
//   grouplist RECORDS STEP
//
// STEP 0.01 rounds the sizes to hundredths, which gives about 5,000 distinct sizes; STEP 0 gives
// every record its own size, written with six significant digits like any other.

#include "grouplist.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_set>

#include "textout.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: grouplist RECORDS STEP\n");
    return 1;
  }
  const long records = std::atol(argv[1]);
  const double step = std::strtod(argv[2], nullptr);
  if (records < 1 || !(step >= 0)) {
    std::fprintf(stderr, "grouplist: RECORDS must be positive and STEP not negative\n");
    return 1;
  }
  std::mt19937_64 random(42);
  auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
  // Box-Muller by hand, so that the list does not depend on the library's distributions.
  auto normal = [&] {
    return std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
  };
  std::unordered_set<std::int64_t> seen;
  textout out(1);
  for (long i = 0; i < records; ++i) {
    double size;
    if (step > 0) {
      size = std::round((50 + 7 * normal()) / step) * step;
    } else {
      std::int64_t tenthousandths;
      do {
        tenthousandths = std::llround((50 + 7 * normal()) * 10000);
      } while (!seen.insert(tenthousandths).second);
      size = static_cast<double>(tenthousandths) / 10000;
    }
    const long row = i / 1000 * 40, col = i % 1000 * 40;
    const long side = std::lround(size / std::sqrt(2.0));
    auto whole = [](long v) { return static_cast<std::int32_t>(v); };
    writegroup(out, {whole(2 * i + 1), whole(row), whole(col), whole(row + side), whole(col + side),
                     whole(row + side / 2), whole(col + side / 2), size, 1});
  }
  return out.finish() ? 0 : 1;
}
