// The background level and the resampling by their plain formulations, under the names the
// driver calls. Linked into a build of the unchanged driver in place of the kernels, it gives the
// run that the program is measured against.

#include <algorithm>

#include "gridwarp.h"
#include "referenceresample.h"

namespace gridwarp {

std::int32_t backgroundlevel(const std::int32_t* pixels, std::size_t count) {
  return referencebackgroundlevel(pixels, count);
}

namespace {

// The whole plain image, made by the resampler the driver makes, which hands it out by rows.
std::vector<std::int32_t> plainimage;

}  // namespace

resampler::resampler(const std::int32_t* scan, std::int32_t scanrows, std::int32_t scancolumns,
                     const normalframe& frame, std::int32_t background)
    : scan_(scan),
      frame_(frame),
      background_(background),
      lastrow_(0),
      lastcolumn_(0),
      highestrow_(0),
      highestcolumn_(0),
      stride_(0),
      lasttop_(0),
      lastleft_(0),
      downstep_(0),
      rightstep_(0) {
  plainimage = referenceresample(scan, scanrows, scancolumns, frame, background);
}

void resampler::row(std::int32_t r, std::int32_t* out) const {
  const auto columns = static_cast<std::size_t>(frame_.columns);
  const auto first =
      plainimage.begin() + static_cast<std::ptrdiff_t>(columns * static_cast<std::size_t>(r));
  std::copy(first, first + static_cast<std::ptrdiff_t>(columns), out);
}

}  // namespace gridwarp
