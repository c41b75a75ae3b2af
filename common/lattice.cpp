#include "lattice.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "textfile.h"

namespace {

// Room for any "%.17g" of a double.
constexpr std::size_t realroom = 32;
constexpr std::int64_t maxpixels = std::numeric_limits<std::int32_t>::max() - 1;
// Spots whose extents along the two steps lie within this ratio of each other are taken as round:
// the extents of small spots are measured only to about a pixel, and a frame stretched by that
// error made round spots 6 pixels high and 4 wide, whose boxes the chain refuses as not square;
// a box of a spot this much out of round still passes as square.
constexpr double roundenough = 1.15;
// Pixels of a spot's cell beyond this many pixels outside its measured extent are none of its
// own: a speck there, or a speck merged with the spot, is a support vector nearer the line than
// the spots, and moved the chain's lines by 1.5 to 3 pixels.
constexpr double spotmargin = 2;
// Rounding in the corner maps must not add a row or column to a frame that covers the scan
// exactly.
constexpr double coverslack = 1e-9;

void putreal(textout& out, std::string_view name, double value) {
  out.put(name);
  out.put(' ');
  char* at = out.claim(realroom);
  // general with 17 digits is "%.17g".
  out.commit(std::to_chars(at, at + realroom, value, std::chars_format::general, 17).ptr);
  out.put('\n');
}

void putwhole(textout& out, std::string_view name, std::int32_t value) {
  out.put(name);
  out.put(' ');
  out.putint(value);
  out.put('\n');
}

struct field {
  const char* name;
  double lattice::*real;  // or nullptr for a whole number
  std::int32_t lattice::*whole;
};

constexpr field fields[] = {
    {"rows", nullptr, &lattice::rows},
    {"columns", nullptr, &lattice::columns},
    {"originrow", &lattice::originrow, nullptr},
    {"origincolumn", &lattice::origincolumn, nullptr},
    {"rowsteprow", &lattice::rowsteprow, nullptr},
    {"rowstepcolumn", &lattice::rowstepcolumn, nullptr},
    {"columnsteprow", &lattice::columnsteprow, nullptr},
    {"columnstepcolumn", &lattice::columnstepcolumn, nullptr},
    {"spotheight", &lattice::spotheight, nullptr},
    {"spotwidth", &lattice::spotwidth, nullptr},
};
constexpr std::size_t fieldcount = sizeof fields / sizeof fields[0];

// A real in the C locale's notation, the whole word; finite.
bool parsereal(const std::string& word, double& value) {
  if (word.empty() || word[0] == ' ' || word[0] == '\t') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(word.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

// A positive whole number below 2^31, the whole word, digits only.
bool parsepositive(const std::string& word, std::int32_t& value) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size() && !word.empty() && word[0] != '-' &&
         value > 0;
}

double wholeperiod(double period) {
  return std::nearbyint(period);
}

}  // namespace

void writelattice(textout& out, const lattice& grid) {
  for (const field& f : fields) {
    if (f.whole)
      putwhole(out, f.name, grid.*f.whole);
    else
      putreal(out, f.name, grid.*f.real);
  }
}

bool parselattice(const std::string& text, lattice& grid, std::string& why) {
  bool seen[fieldcount] = {};
  std::size_t at = 0;
  int lineno = 0;
  while (at < text.size()) {
    ++lineno;
    std::size_t newline = text.find('\n', at);
    if (newline == std::string::npos) {
      why = "line " + std::to_string(lineno) + " does not end with a newline";
      return false;
    }
    std::string line = text.substr(at, newline - at);
    at = newline + 1;
    std::size_t blank = line.find(' ');
    std::string name = line.substr(0, blank);
    std::size_t index = 0;
    while (index < fieldcount && name != fields[index].name) ++index;
    if (blank == std::string::npos || index == fieldcount) {
      why = "line " + std::to_string(lineno) + " is not a name and a value: " + line;
      return false;
    }
    if (seen[index]) {
      why = name + " is given twice";
      return false;
    }
    seen[index] = true;
    std::string word = line.substr(blank + 1);
    const field& f = fields[index];
    bool good = f.whole ? parsepositive(word, grid.*f.whole) : parsereal(word, grid.*f.real);
    if (!good) {
      why = name +
            (f.whole ? " is not a whole number of at least 1: " : " is not a finite number: ") +
            word;
      return false;
    }
  }
  for (std::size_t i = 0; i < fieldcount; ++i) {
    if (!seen[i]) {
      why = std::string(fields[i].name) + " is missing";
      return false;
    }
  }
  if (!(grid.spotheight > 0 && grid.spotwidth > 0)) {
    why = "the spot height and width must be above 0";
    return false;
  }
  double determinant =
      grid.rowsteprow * grid.columnstepcolumn - grid.columnsteprow * grid.rowstepcolumn;
  if (!(std::isfinite(determinant) && determinant != 0)) {
    why = "the row and column steps are parallel";
    return false;
  }
  return true;
}

bool readlattice(const char* path, lattice& grid, std::string& why) {
  std::string text;
  if (!readtextfile(path, text, why)) return false;
  if (parselattice(text, grid, why)) return true;
  why = std::string(path) + ": " + why;
  return false;
}

point apply(const affine& map, point p) {
  return {map.rowfromrow * p.row + map.rowfromcolumn * p.column + map.rowshift,
          map.columnfromrow * p.row + map.columnfromcolumn * p.column + map.columnshift};
}

affine inverse(const affine& map) {
  double determinant =
      map.rowfromrow * map.columnfromcolumn - map.rowfromcolumn * map.columnfromrow;
  affine back;
  back.rowfromrow = map.columnfromcolumn / determinant;
  back.rowfromcolumn = -map.rowfromcolumn / determinant;
  back.columnfromrow = -map.columnfromrow / determinant;
  back.columnfromcolumn = map.rowfromrow / determinant;
  back.rowshift = -(back.rowfromrow * map.rowshift + back.rowfromcolumn * map.columnshift);
  back.columnshift = -(back.columnfromrow * map.rowshift + back.columnfromcolumn * map.columnshift);
  return back;
}

lineequation linebefore(const affine& map, const lineequation& line) {
  // x * column' + y * row' + r with row' and column' written out in row and column.
  return {line.x * map.columnfromcolumn + line.y * map.rowfromcolumn,
          line.x * map.columnfromrow + line.y * map.rowfromrow,
          line.x * map.columnshift + line.y * map.rowshift + line.r};
}

namespace {

// The frame extent along one axis: its first spot row (or column) and its shift, for spots at
// `origin` (frame units, before the shift) spaced by `period`, with `halfdifference` = half of
// (this period - the other period).
struct axisplace {
  double shift, first;
};

// How far from a spot centre its cell's pixels are kept, for a spot `extent` across in a cell of
// `period`: spotmargin beyond its half, to the nearest pixel boundary, within the cell.
double reach(double extent, double period) {
  return std::min(std::floor(extent / 2 + spotmargin) + 0.5, period / 2);
}

axisplace placeaxis(double origin, double period) {
  double first = origin - std::floor(origin / period) * period;
  double placed = std::ceil(first - 0.5) + 0.5;
  return {placed - first, placed};
}

}  // namespace

bool normalise(const lattice& grid, normalframe& frame) {
  double rowsteplength = std::hypot(grid.rowsteprow, grid.rowstepcolumn);
  double columnsteplength = std::hypot(grid.columnsteprow, grid.columnstepcolumn);
  // Spots whose extents differ by less than roundenough are taken as round.
  const double aspect = grid.spotheight / grid.spotwidth;
  const double stretch = aspect < 1 / roundenough || aspect > roundenough ? std::sqrt(aspect) : 1;
  frame.rowperiod = wholeperiod(rowsteplength / stretch);
  frame.columnperiod = wholeperiod(columnsteplength * stretch);
  if (!(frame.rowperiod > 0 && frame.columnperiod > 0)) return false;

  // The linear part: diag(rowperiod, columnperiod) times the inverse of the matrix whose columns
  // are the two steps, so that the row step goes to (rowperiod, 0) and the column step to
  // (0, columnperiod).
  double determinant =
      grid.rowsteprow * grid.columnstepcolumn - grid.columnsteprow * grid.rowstepcolumn;
  affine& to = frame.fromscan;
  to.rowfromrow = frame.rowperiod * grid.columnstepcolumn / determinant;
  to.rowfromcolumn = -frame.rowperiod * grid.columnsteprow / determinant;
  to.columnfromrow = -frame.columnperiod * grid.rowstepcolumn / determinant;
  to.columnfromcolumn = frame.columnperiod * grid.rowsteprow / determinant;
  to.rowshift = to.columnshift = 0;

  double lastrow = grid.rows - 1, lastcolumn = grid.columns - 1;
  const point corners[] = {{0, 0}, {0, lastcolumn}, {lastrow, 0}, {lastrow, lastcolumn}};
  point low = apply(to, corners[0]), high = low;
  for (const point& corner : corners) {
    point p = apply(to, corner);
    low.row = std::min(low.row, p.row), high.row = std::max(high.row, p.row);
    low.column = std::min(low.column, p.column), high.column = std::max(high.column, p.column);
  }

  point origin = apply(to, {grid.originrow, grid.origincolumn});
  axisplace rows = placeaxis(origin.row - low.row, frame.rowperiod);
  axisplace columns = placeaxis(origin.column - low.column, frame.columnperiod);
  to.rowshift = rows.shift - low.row;
  to.columnshift = columns.shift - low.column;
  frame.firstrow = rows.first;
  frame.firstcolumn = columns.first;
  frame.spotheight = grid.spotheight * frame.rowperiod / rowsteplength;
  frame.spotwidth = grid.spotwidth * frame.columnperiod / columnsteplength;
  frame.spotreachrows = reach(frame.spotheight, frame.rowperiod);
  frame.spotreachcolumns = reach(frame.spotwidth, frame.columnperiod);
  frame.originrow = origin.row + to.rowshift;
  frame.origincolumn = origin.column + to.columnshift;

  double framerows = std::ceil(high.row - low.row + rows.shift - coverslack) + 1;
  double framecolumns = std::ceil(high.column - low.column + columns.shift - coverslack) + 1;
  if (!(framerows * framecolumns <= static_cast<double>(maxpixels))) return false;
  frame.rows = static_cast<std::int32_t>(framerows);
  frame.columns = static_cast<std::int32_t>(framecolumns);
  frame.toscan = inverse(to);
  return true;
}

frameread readframe(const char* path, lattice& grid, normalframe& frame, std::string& why) {
  if (!readlattice(path, grid, why)) return frameread::unreadable;
  if (normalise(grid, frame)) return frameread::ok;
  why = std::string("the normalised frame of ") + path + " would not fit in " +
        std::to_string(maxpixels) + " pixels";
  return frameread::toolarge;
}

plotargs latticeplotargs(const normalframe& frame) {
  double halfdifference = (frame.rowperiod - frame.columnperiod) / 2;
  plotargs args;
  args.columnperiod = frame.columnperiod;
  // The first lines lie a period before those between the first two spot rows and columns,
  // before the first spots: the lines after them then have midline points on both sides.
  args.horizontaloffset =
      std::llround(std::ceil(frame.firstrow + halfdifference) - frame.rowperiod);
  args.rowperiod = frame.rowperiod;
  args.verticaloffset =
      std::llround(std::ceil(frame.firstcolumn - halfdifference) - frame.columnperiod);
  args.columnlimit = frame.columns;
  args.rowlimit = frame.rows;
  return args;
}
