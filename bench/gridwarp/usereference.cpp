// The background level and the resampling by their plain formulations, under the names the
// driver calls. Linked into a build of the unchanged driver in place of the kernels, it gives the
// run that the program is measured against.

#include "gridwarp.h"
#include "referenceresample.h"

namespace gridwarp {

std::int32_t backgroundlevel(const std::int32_t* pixels, std::size_t count) {
  return referencebackgroundlevel(pixels, count);
}

std::vector<std::int32_t> resample(const std::int32_t* scan, std::int32_t scanrows,
                                   std::int32_t scancolumns, const normalframe& frame,
                                   std::int32_t background) {
  return referenceresample(scan, scanrows, scancolumns, frame, background);
}

}  // namespace gridwarp
