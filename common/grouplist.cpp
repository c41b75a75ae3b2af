/*
 * Writes groups as text lines and reads them back in two ways. A groupscanner fixes the precision
 * of the reals when it is built, and its scan copies converted values into a group by field
 * position; readgroupboxes instead goes line by line and takes only the leading whole numbers.
 */
#include "grouplist.h"

#include <algorithm>

#include "chars.h"

namespace {

constexpr std::size_t fieldcount = 9;
constexpr std::size_t boxwords = 5;  // label and box

// The choice must match the union-like member that scan reads: single after "%f", real after
// "%lf".
const char* pattern(groupreals reals) {
  return reals == groupreals::single ? "%d %d %d %d %d %d %d %f %f"
                                     : "%d %d %d %d %d %d %d %lf %lf";
}

}  // namespace

void writegroup(textout& out, const group& g) {
  for (std::int32_t f :
       {g.label, g.minrow, g.mincol, g.maxrow, g.maxcol, g.centrerow, g.centrecol}) {
    out.putint(f);
    out.put(' ');
  }
  out.putg(g.size);
  out.put(' ');
  out.putg(g.ratio);
  out.put(" \n");
}

groupscanner::groupscanner(int fd, groupreals reals)
    : reals_(reals), records_(fd, pattern(reals)) {}

groupscanner::groupscanner(std::FILE* in, groupreals reals)
    : reals_(reals), records_(in, pattern(reals)) {}

groupscanner::groupscanner(std::FILE* in, groupreals reals, recordscanner::byfscanf way)
    : reals_(reals), records_(in, pattern(reals), way) {}

int groupscanner::scan(group& g, bool ratio) {
  std::int32_t* const wholes[] = {&g.label,  &g.minrow,    &g.mincol,   &g.maxrow,
                                  &g.maxcol, &g.centrerow, &g.centrecol};
  double* const reals[] = {&g.size, &g.ratio};
  scanvalue values[fieldcount];
  const std::size_t used = ratio ? fieldcount : fieldcount - 1;
  const int converted = records_.scan(values, used);
  // EOF is negative and counts as 0 here, so no field is touched; the bound by used keeps the loop
  // within the fields asked for. With 8 converted, indexes 0 to 6 fill the whole numbers and index
  // 7 goes to reals[0], the size.
  for (std::size_t f = 0; f < std::min(static_cast<std::size_t>(std::max(converted, 0)), used);
       ++f) {
    if (f < std::size(wholes)) {
      *wholes[f] = values[f].integer;
    } else if (reals_ == groupreals::single) {
      *reals[f - std::size(wholes)] = static_cast<double>(values[f].single);
    } else {
      *reals[f - std::size(wholes)] = values[f].real;
    }
  }
  return converted;
}

std::vector<group> readgroupboxes(std::string_view text) {
  std::vector<group> boxes;
  eachwordline(text, [&](const std::vector<std::string_view>& w) {
    // A fresh group for each line, so numbers parsed before a bad word do not leak into the next
    // box.
    group b;
    if (w.size() >= boxwords && parseint32(w[0], b.label) && parseint32(w[1], b.minrow) &&
        parseint32(w[2], b.mincol) && parseint32(w[3], b.maxrow) && parseint32(w[4], b.maxcol)) {
      boxes.push_back(b);
    }
  });
  return boxes;
}
