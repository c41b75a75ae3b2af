#pragma once
// The group list: one line per group, nine fields each followed by one blank: label, minrow,
// mincol, maxrow, maxcol, centrerow, centrecol (whole numbers), size and ratio (reals, "%g").

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "scan.h"
#include "textout.h"

// A group of 8-connected pixels, one line of the group list: its label, the rows and columns of
// its box (both ends included), its centre, and the length of its box diagonal and the shorter
// over the longer side of its box. spotbox finds the label and box first and measures the rest
// as it writes the list; readers keep what the list says.
struct group {
  std::int32_t label = 0;
  std::int32_t minrow = 0, mincol = 0, maxrow = 0, maxcol = 0;
  std::int32_t centrerow = 0, centrecol = 0;
  double size = 0, ratio = 0;
};

void writegroup(textout& out, const group& g);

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
  // `g` that were not converted are left alone; without `ratio` its ratio may be too.
  int scan(group& g, bool ratio = true);
  int error() const { return records_.error(); }

 private:
  groupreals reals_;
  recordscanner records_;
};

// The label and box of the lines of `text` whose first five words are whole numbers of 32 bits;
// anything after them is ignored (the group's other fields are 0), and so is every other line.
std::vector<group> readgroupboxes(std::string_view text);
