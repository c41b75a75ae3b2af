#include "linelist.h"

#include <charconv>

namespace {

// The most bytes the shortest form of a float takes ("-1.17549435e-38").
constexpr std::size_t floatroom = 16;

void putfixed(textout& out, float v) {
  out.putf(static_cast<double>(v), 6);
}

void putshortest(textout& out, float v) {
  char* at = out.claim(floatroom);
  out.commit(std::to_chars(at, at + floatroom, v).ptr);
}

template <typename Put>
void putsegment(textout& out, const segment& s, Put put) {
  out.put("line ");
  put(out, s.x0);
  out.put(',');
  put(out, s.y0);
  out.put(' ');
  put(out, s.x1);
  out.put(',');
  put(out, s.y1);
  out.put('\n');
}

}  // namespace

void writesegment(textout& out, const segment& s) {
  putsegment(out, s, putfixed);
}

void writeexactsegment(textout& out, const segment& s) {
  putsegment(out, s, putshortest);
}

bool readsegments(std::FILE* in, std::vector<segment>& segments) {
  for (;;) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::fscanf(in, "line %f,%f %f,%f\n", &x0, &y0, &x1, &y1) < 1) break;
    segments.push_back({y0, x0, y1, x1});
  }
  return std::ferror(in) == 0;
}

segmentfamilies splitfamilies(const std::vector<segment>& segments) {
  segmentfamilies f;
  for (const segment& s : segments) {
    if (s.y0 == s.y1) {
      f.horizontal.push_back(s);
    } else if (s.x0 == s.x1) {
      f.vertical.push_back(s);
    }
  }
  return f;
}
