// latticeplot A1 A2 A3 A4 A5 A6
//
// Prints the rough grid as the line list: vertical segments spaced by A1 from A4 + A3/2 up to the
// limit A5, then horizontal segments spaced by A3 from A2 + A1/2 up to the limit A6. The derived
// ends and where each family stopped are reported on the error stream.

#include <cstdio>
#include <cstring>

#include "latticeplot.h"
#include "textout.h"

namespace {

constexpr int normalend = 0;
constexpr int wrongargumentcount = 1;
constexpr int spacingrefused = 2;  // a family whose running position would never pass its limit
constexpr int cannotwrite = 3;

}  // namespace

int main(int argc, char** argv) {
  using namespace latticeplot;
  if (argc != 7) return wrongargumentcount;

  const float a1 = realargument(argv[1]);
  const std::int32_t a2 = integerargument(argv[2]);
  const float a3 = realargument(argv[3]);
  const std::int32_t a4 = integerargument(argv[4]);
  const std::int32_t a5 = integerargument(argv[5]);
  const std::int32_t a6 = integerargument(argv[6]);

  const float minx = firstposition(a4, a3);
  const float miny = firstposition(a2, a1);
  const float maxx = lastposition(a5, minx, a1);
  const float maxy = lastposition(a6, miny, a3);
  const family vertical{minx, a1, maxx};
  const family horizontal{miny, a3, maxy};

  // Refused before anything is written, so that a refused run leaves no partial grid.
  if (!ends(vertical)) {
    std::fprintf(stderr, "latticeplot: spacing %g cannot advance the vertical segments to %f\n",
                 static_cast<double>(a1), static_cast<double>(maxx));
    return spacingrefused;
  }
  if (!ends(horizontal)) {
    std::fprintf(stderr, "latticeplot: spacing %g cannot advance the horizontal segments to %f\n",
                 static_cast<double>(a3), static_cast<double>(maxy));
    return spacingrefused;
  }

  std::fprintf(stderr, "minx = %f\n", static_cast<double>(minx));
  std::fprintf(stderr, "miny = %f\n", static_cast<double>(miny));
  std::fprintf(stderr, "maxx = %f\n", static_cast<double>(maxx));
  std::fprintf(stderr, "maxy = %f\n", static_cast<double>(maxy));

  textout out(1);
  const float stopx = writevertical(out, vertical, miny, maxy);
  std::fprintf(stderr, "stopped at %f\n", static_cast<double>(stopx));
  const float stopy = writehorizontal(out, horizontal, minx, maxx);
  std::fprintf(stderr, "stopped at %f\n", static_cast<double>(stopy));

  if (!out.finish()) {
    std::fprintf(stderr, "latticeplot: cannot write standard output: %s\n",
                 std::strerror(out.error()));
    return cannotwrite;
  }
  return normalend;
}
