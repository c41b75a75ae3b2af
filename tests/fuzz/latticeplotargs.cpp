// The six arguments of the rough grid plotter and the grid they give.

#include <cmath>
#include <cstdint>

#include "fuzzinput.h"
#include "latticeplot.h"
#include "textout.h"

namespace {

// Whether the family has few enough segments to be written in a moment.
bool small(const latticeplot::family& f) {
  const double count =
      (static_cast<double>(f.last) - static_cast<double>(f.first)) / static_cast<double>(f.step);
  return !(count > 1e5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace latticeplot;
  std::vector<std::string> a = fuzzinput::aswords(data, size, 6);
  a.resize(6);
  const float a1 = realargument(a[0].c_str());
  const std::int32_t a2 = integerargument(a[1].c_str());
  const float a3 = realargument(a[2].c_str());
  const std::int32_t a4 = integerargument(a[3].c_str());
  const std::int32_t a5 = integerargument(a[4].c_str());
  const std::int32_t a6 = integerargument(a[5].c_str());
  const float minx = firstposition(a4, a3), miny = firstposition(a2, a1);
  const family vertical{minx, a1, lastposition(a5, minx, a1)};
  const family horizontal{miny, a3, lastposition(a6, miny, a3)};
  textout out(fuzzinput::nowhere());
  if (ends(vertical) && small(vertical)) writevertical(out, vertical, miny, horizontal.last);
  if (ends(horizontal) && small(horizontal)) writehorizontal(out, horizontal, minx, vertical.last);
  out.finish();
  return 0;
}
