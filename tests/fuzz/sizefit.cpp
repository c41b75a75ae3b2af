// The group list reader of the size fitter, against the scan it stands for, and the fit of what
// it reads.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzinput.h"
#include "groupscan.h"
#include "histogram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::asfile(data, size);
  const int fd = open(path.c_str(), O_RDONLY);
  const sizefit::takensizes fast = sizefit::takesizes(fd, sizefit::bounds{});
  close(fd);
  std::FILE* in = std::fopen(path.c_str(), "r");
  const sizefit::takensizes scanned = sizefit::takesizes(in, sizefit::bounds{});
  std::fclose(in);
  if (fast.sized != scanned.sized || fast.sizes.size() != scanned.sizes.size() ||
      (!fast.sizes.empty() && std::memcmp(fast.sizes.data(), scanned.sizes.data(),
                                          fast.sizes.size() * sizeof(double)) != 0)) {
    std::abort();
  }
  // Trimming takes about bins² steps; a few hundred bins are enough to reach every branch.
  std::vector<double> sizes = fast.sizes;
  if (sizes.empty() || sizes.size() > 300) return 0;
  sizefit::sortsizes(sizes);
  sizefit::data record = sizefit::buildhistogram(sizes);
  sizefit::optimize(record);
  sizefit::area_between_curves(record);
  return 0;
}
