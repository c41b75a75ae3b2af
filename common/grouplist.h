#pragma once
// The group list: one line per group, nine fields each followed by one blank: label, minrow,
// mincol, maxrow, maxcol, centrerow, centrecol (whole numbers), size and ratio (reals, "%g").

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "scan.h"
#include "textout.h"

struct grouprecord {
  std::int32_t label;
  std::int32_t minrow, mincol, maxrow, maxcol;
  std::int32_t centrerow, centrecol;
  double size, ratio;
};

void writegroup(textout& out, const grouprecord& group);

// The precision the size and ratio are scanned in: "%f" or "%lf".
enum class groupreals { single, real };

// Scans records as repeated fscanf calls with "%d %d %d %d %d %d %d %lf %lf" (or "%f %f" at
// the end) do: records may span lines, a record cut short converts the fields it reached.
class groupscanner {
 public:
  groupscanner(int fd, groupreals reals);
  groupscanner(std::FILE* in, groupreals reals);
  // Every record through fscanf, the reference the fast reading is compared with.
  groupscanner(std::FILE* in, groupreals reals, recordscanner::byfscanf);

  // The number of fields converted, or EOF when the input ends before the first. The fields of
  // `group` that were not converted are left alone; without `ratio` its ratio may be too.
  int scan(grouprecord& group, bool ratio = true);
  int error() const { return records_.error(); }

 private:
  groupreals reals_;
  recordscanner records_;
};

// The rows and columns of a group's box, both ends included.
struct groupbox {
  std::int32_t minrow, mincol, maxrow, maxcol;
};

// The boxes of the lines of `text` whose first five words are whole numbers of 32 bits (label
// and box); anything after them is ignored, and so is every other line.
std::vector<groupbox> readgroupboxes(std::string_view text);
