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
#include <limits>

#include "cli.h"
#include "groupscan.h"
#include "histogram.h"
#include "sizereport.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statusnosize = 1;       // no record with a size, or no size inside the bounds
constexpr int statusbadinput = 2;     // the input cannot be read
constexpr int statusnomemory = 2;     // the input cannot be held
constexpr int statuswritefailed = 3;  // standard output or the error stream cannot be written

const cli::program description = {
    "sizefit",
    "[LOWER UPPER] < GROUPLIST",
    {{"LOWER UPPER", "take only the sizes strictly between the two (with exactly two arguments)"},
     {"GROUPLIST", "the group list of spotbox, on standard input"}},
    statusnomemory,
    statuswritefailed,
};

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

// The status for what the reading gave, with its message; statusok when there are sizes to fit.
int checktaken(const sizefit::takensizes& taken) {
  auto fail = [](int status, const char* what) {
    cli::complain("%s", what);
    return status;
  };
  if (taken.readerror != 0) {
    cli::cannotread("standard input", taken.readerror);
    return statusbadinput;
  }
  if (taken.sized == 0) return fail(statusnosize, "no group record with a size on standard input");
  if (taken.sizes.empty()) return fail(statusnosize, "no size inside the bounds");
  // The counts and the total of the histogram are 32-bit.
  if (taken.sizes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail(statusnomemory, "more than 2147483647 sizes");
  }
  return statusok;
}

// Writes the mean and deviation line and the table on standard output, then the fit measure
// line on the error stream.
int report(sizefit::data& record) {
  sizefit::meanstdev(record);
  const double mean = record.mean, stdev = record.stdev, first = record.first, last = record.last;

  textout out(1);
  writesizesummary(out, {mean, stdev});
  sizefit::printvp(out, record);
  const bool written = out.finish();

  const double area = sizefit::area_between_curves(record);
  const bool reported = std::fprintf(stderr, "area %f mean %f stdev %f first %f last %f\n", area,
                                     mean, stdev, first, last) > 0;
  if (!written) {
    cli::cannotwrite("standard output", out.error());
    return statuswritefailed;
  }
  return reported && std::fflush(stderr) == 0 ? statusok : statuswritefailed;
}

int run(int argc, char** argv) {
  const sizefit::bounds where = parsebounds(argc, argv);
  sizefit::takensizes taken = sizefit::takesizes(0, where);
  if (const int status = checktaken(taken); status != statusok) return status;
  sizefit::sortsizes(taken.sizes);
  sizefit::data record = sizefit::buildhistogram(taken.sizes);
  taken.sizes = {};
  sizefit::optimize(record);
  return report(record);
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
