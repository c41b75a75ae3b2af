#include "latticeplot.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "linelist.h"

namespace latticeplot {

float realargument(const char* text) {
  return static_cast<float>(std::strtod(text, nullptr));
}

std::int32_t integerargument(const char* text) {
  // strtol itself saturates at the range of long; the narrowing saturates as well.
  const long v = std::strtol(text, nullptr, 10);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

float firstposition(std::int32_t offset, float period) {
  return static_cast<float>(static_cast<double>(offset) + 0.5 * static_cast<double>(period));
}

float lastposition(std::int32_t limit, float first, float step) {
  const float k = std::floor((static_cast<float>(limit) - first) / step);
  return static_cast<float>(static_cast<double>(k) * static_cast<double>(step) +
                            static_cast<double>(first));
}

namespace {

double stoplimit(const family& f) {
  return std::floor(static_cast<double>(f.last) + 0.5);
}

// The stop test: the nearest integer of the position is not greater than the limit. Fails when
// either side is not a number.
bool within(float position, double limit) {
  return std::floor(static_cast<double>(position) + 0.5) <= limit;
}

template <typename Segment>
float writefamily(const family& f, Segment&& segment) {
  const double limit = stoplimit(f);
  float at = f.first;
  for (; within(at, limit); at += f.step) segment(at);
  return at;
}

}  // namespace

bool ends(const family& f) {
  const double limit = stoplimit(f);
  // The same loop as the writers, without the output. A strictly increasing float runs out of
  // values below any finite limit, so the loop either fails the test or stalls here.
  for (float at = f.first; within(at, limit);) {
    const float next = at + f.step;
    if (next <= at) return false;
    at = next;
  }
  return true;
}

float writevertical(textout& out, const family& f, float from, float to) {
  return writefamily(f, [&](float x) { writesegment(out, {from, x, to, x}); });
}

float writehorizontal(textout& out, const family& f, float from, float to) {
  return writefamily(f, [&](float y) { writesegment(out, {y, from, y, to}); });
}

}  // namespace latticeplot
