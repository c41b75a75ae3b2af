/*
 * Converts segments to and from text lines and sorts them by direction, comparing coordinates
 * exactly.
 */
#include "linelist.h"

void writesegment(textout& out, const segment& s) {
  out.put("line ");
  out.putf(static_cast<double>(s.x0), 6);
  out.put(',');
  out.putf(static_cast<double>(s.y0), 6);
  out.put(' ');
  out.putf(static_cast<double>(s.x1), 6);
  out.put(',');
  out.putf(static_cast<double>(s.y1), 6);
  out.put('\n');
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
    // A segment whose ends coincide passes both tests and counts as horizontal.
    if (s.y0 == s.y1) {
      f.horizontal.push_back(s);
    } else if (s.x0 == s.x1) {
      f.vertical.push_back(s);
    }
  }
  return f;
}
