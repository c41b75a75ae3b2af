// sizefit [LOWER UPPER]
//
// Reads a group list on standard input, builds the histogram of the group sizes (the eighth
// field of every record), trims outlying end bins while the fit to a normal distribution
// truncated at zero does not get worse, and reports: the mean and deviation and one row per
// bin on standard output, the fit measure and the range on the error stream. With exactly two
// arguments only the sizes strictly between LOWER and UPPER are taken.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "groupscan.h"
#include "histogram.h"
#include "textout.h"

namespace {

constexpr int ok = 0;
constexpr int nosize = 1;       // no record with a size, or no size inside the bounds
constexpr int unreadable = 2;   // the input cannot be read or held
constexpr int cannotwrite = 3;  // standard output or the error stream cannot be written

// Bounds only with exactly two arguments; any other count takes every size.
sizefit::bounds parsebounds(int argc, char** argv) {
  sizefit::bounds where;
  if (argc == 3) {
    where.on = true;
    where.lower = std::strtod(argv[1], nullptr);
    where.upper = std::strtod(argv[2], nullptr);
  }
  return where;
}

// The status for what the reading gave, with its message; ok when there are sizes to fit.
int checktaken(const sizefit::takensizes& taken) {
  auto fail = [](int status, const char* what) {
    std::fprintf(stderr, "sizefit: %s\n", what);
    return status;
  };
  if (taken.readerror != 0) {
    std::fprintf(stderr, "sizefit: cannot read standard input: %s\n",
                 std::strerror(taken.readerror));
    return unreadable;
  }
  if (taken.sized == 0) return fail(nosize, "no group record with a size on standard input");
  if (taken.sizes.empty()) return fail(nosize, "no size inside the bounds");
  // The counts and the total of the histogram are 32-bit.
  if (taken.sizes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail(unreadable, "more than 2147483647 sizes");
  }
  return ok;
}

// Writes the mean and deviation line and the table on standard output, then the fit measure
// line on the error stream.
int report(sizefit::data& record) {
  sizefit::meanstdev(record);
  const double mean = record.mean, stdev = record.stdev, first = record.first, last = record.last;

  textout out(1);
  out.putf(mean, 6), out.put(' '), out.putf(stdev, 6), out.put('\n');
  sizefit::printvp(out, record);
  const bool written = out.finish();

  const double area = sizefit::area_between_curves(record);
  const bool reported = std::fprintf(stderr, "area %f mean %f stdev %f first %f last %f\n", area,
                                     mean, stdev, first, last) > 0;
  if (!written) {
    std::fprintf(stderr, "sizefit: cannot write standard output: %s\n", std::strerror(out.error()));
    return cannotwrite;
  }
  return reported && std::fflush(stderr) == 0 ? ok : cannotwrite;
}

int run(int argc, char** argv) {
  const sizefit::bounds where = parsebounds(argc, argv);
  sizefit::takensizes taken = sizefit::takesizes(0, where);
  if (const int status = checktaken(taken); status != ok) return status;
  sizefit::sortsizes(taken.sizes);
  sizefit::data record = sizefit::buildhistogram(taken.sizes);
  taken.sizes = {};
  sizefit::optimize(record);
  return report(record);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "sizefit: out of memory\n");
    return unreadable;
  }
}
