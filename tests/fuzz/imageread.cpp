// The scan reader on every format it takes, every page, with each way of choosing a channel:
// what it reads must be pages of one size, and the samples of a PNG, TIFF or JPEG lie within
// the maximum grey level it gives.

#include "imageread.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

#include "fuzzinput.h"

namespace {

void check(const std::vector<imagefile>& pages, bool bounded) {
  for (const imagefile& page : pages) {
    if (page.rows != pages.front().rows || page.columns != pages.front().columns) std::abort();
    if (!bounded) continue;
    const std::int32_t* p = page.pixels.get();
    for (std::size_t k = 0; k < page.size(); ++k)
      if (p[k] < 0 || p[k] > page.header.maxgrey) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last byte picks the channel, so that every pick meets every format.
  const colourpick picks[] = {colourpick::none, colourpick::red, colourpick::green,
                              colourpick::blue, colourpick::luma};
  const colourpick pick = size == 0 ? colourpick::none : picks[data[size - 1] % std::size(picks)];
  std::vector<imagefile> pages;
  const scanread r = readscanpages(fuzzinput::asfile(data, size).c_str(), pages, pick);
  if (r.status != imageload::ok) return 0;
  if (pages.empty()) std::abort();
  const scanformat format = formatof(
      std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 2)));
  check(pages,
        format == scanformat::png || format == scanformat::tiff || format == scanformat::jpeg);
  return 0;
}
