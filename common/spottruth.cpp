/*
 * Writes true spots as tab-separated lines and reads them back by walking strtoll and strtod along
 * each line. Reading stops at the first bad line and keeps the spots before it.
 */
#include "spottruth.h"

#include <cerrno>
#include <cstdlib>

namespace {

constexpr std::string_view header = "gridrow\tgridcol\trow\tcolumn\tpeak\tvolume";
constexpr int decimals = 6;
constexpr std::size_t fields = 6;

}  // namespace

void writespottruth(textout& out, const std::vector<truespot>& spots) {
  out.put(header);
  out.put('\n');
  for (const truespot& s : spots) {
    out.putint(s.gridrow);
    out.put('\t');
    out.putint(s.gridcol);
    for (const double v : {s.row, s.column, s.peak, s.volume}) {
      out.put('\t');
      out.putf(v, decimals);
    }
    out.put('\n');
  }
}

spottruthread readspottruth(std::string_view text) {
  spottruthread result;
  std::size_t number = 0;
  // The second condition lets an empty text in once, so that it is reported as lacking the header.
  for (std::size_t start = 0; start < text.size() || number == 0;) {
    const std::size_t end = text.find('\n', start);
    ++number;
    // The copy ends in a null byte, which stops strtoll and strtod from running on into the next
    // line.
    const std::string line(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos || (number == 1 && line != header)) {
      result.problem = "line " + std::to_string(number) +
                       (number == 1 ? ": not the spot truth header" : ": no line end");
      return result;
    }
    start = end + 1;
    if (number == 1) continue;
    truespot s;
    const char* p = line.c_str();
    char* next = nullptr;
    bool good = true;
    errno = 0;
    s.gridrow = std::strtoll(p, &next, 10);
    good &= next != p && *next == '\t';
    // `next` stands on the tab, which the next conversion skips as white space.
    p = next;
    s.gridcol = std::strtoll(p, &next, 10);
    // One look at errno covers both integers, as it was cleared before the first.
    good &= next != p && *next == '\t' && errno == 0;
    for (double* v : {&s.row, &s.column, &s.peak, &s.volume}) {
      p = next;
      *v = std::strtod(p, &next);
      good &= next != p && (*next == '\t' || (v == &s.volume && *next == 0));
    }
    if (!good) {
      result.problem = "line " + std::to_string(number) + ": not a true spot";
      return result;
    }
    result.spots.push_back(s);
  }
  return result;
}
