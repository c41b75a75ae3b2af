/*
 * Turns a finished gridresult into text on a textout: grid lines, curves, a lattice record, a
 * block list, a one-line summary and a JSON report. The writers share no state and change nothing
 * in the result. Two helpers tie the outputs together: equation() gives a gap line the same form
 * in the grid file and the report, and filerecord() serves both the lattice file and the block
 * list. The JSON is put together by hand, so its validity rests on which helper writes which comma
 * and on the order of calls in writereport, where putlines closes the object.
 */
#include "outputs.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "blocklist.h"
#include "cli.h"
#include "curvefile.h"
#include "fitsummary.h"
#include "gridfile.h"
#include "jsontext.h"
#include "lattice.h"
#include "warp.h"

namespace gridfit {

namespace {

constexpr int decimals = 6;
constexpr double degreesperradian = 57.29577951308232;

// The name goes out unescaped, so it must be plain text. JSON allows no comma after an object's
// last member, so the caller passes `last` there; otherwise the separator is already written for
// the next member.
void putfield(textout& out, const char* name, double v, bool last = false) {
  out.put('"');
  out.put(name);
  out.put("\": ");
  out.putf(v, decimals);
  if (!last) out.put(", ");
}

void putcount(textout& out, const char* name, std::int64_t v, bool last = false) {
  out.put('"');
  out.put(name);
  out.put("\": ");
  out.putint(v);
  if (!last) out.put(", ");
}

// A member {"row": .., "column": ..}: a line of its own, or within a line when `follow`, the
// text after it, is not the end of such a line.
void putpoint(textout& out, const char* name, point p, const char* follow = "},\n") {
  // Going through a string_view compares the text; comparing the two char pointers would compare
  // addresses.
  out.put(std::string_view(follow) == "},\n" ? "  \"" : "\"");
  out.put(name);
  out.put("\": {");
  putfield(out, "row", p.row);
  putfield(out, "column", p.column, true);
  out.put(follow);
}

// The equation x * column + y * row + r = 0 of a gap line.
void equation(const gapline& g, double& x, double& y, double& r) {
  // An h line is row = slope * column + intercept, with all terms moved to one side. Slope 0.01
  // and intercept 20 give x = -0.01, y = 1, r = -20, so at column 100 the row is 21. For v lines
  // row and column change places.
  x = g.family == 'h' ? -g.slope : 1;
  y = g.family == 'h' ? 1 : -g.slope;
  r = -g.intercept;
}

// A step has both a row and a column part when the grid is turned, so its period is the length of
// the vector: (3, 4) gives 5.
double steplength(point p) {
  return std::hypot(p.row, p.column);
}

// Where a straight grid's lines come from, "lattice" or "rows" (each spot row's and column's
// own), and the scatter of its rows about the lattice that chose it, null when unbounded.
void putlinesource(textout& out, bool latticelines, double scatter) {
  // No separator follows the closing brace: putblocks ends its entry there, while writereport adds
  // its own comma.
  out.put("\"linesfrom\": {\"source\": \"");
  out.put(latticelines ? "lattice" : "rows");
  out.put("\", \"scatter\": ");
  // JSON has no number for infinity or NaN.
  if (std::isfinite(scatter)) {
    out.putf(scatter, decimals);
  } else {
    out.put("null");
  }
  out.put('}');
}

struct imagesize {
  std::int32_t rows, columns;
};

// The lattice file's record of `grid` in an image of `size` whose top left pixel is the scan's
// pixel `corner`, with the spots' mean extents.
lattice filerecord(const fittedlattice& grid, imagesize size, point corner, double spotheight,
                   double spotwidth) {
  lattice file;
  file.rows = size.rows;
  file.columns = size.columns;
  // Only the origin depends on where the image begins: row 120.5 in the scan is row 20.5 in a crop
  // whose top row is 100. The steps are differences between spots and stay as they are.
  file.originrow = grid.origin.row - corner.row;
  file.origincolumn = grid.origin.column - corner.column;
  file.rowsteprow = grid.rowstep.row;
  file.rowstepcolumn = grid.rowstep.column;
  file.columnsteprow = grid.columnstep.row;
  file.columnstepcolumn = grid.columnstep.column;
  file.spotheight = spotheight;
  file.spotwidth = spotwidth;
  return file;
}

// The layout and each block's own grid, as one JSON member.
void putblocks(textout& out, const gridresult& result) {
  out.put("  \"layout\": {");
  putcount(out, "blockrows", result.blockrows);
  putcount(out, "blockcolumns", result.blockcolumns, true);
  out.put("},\n  \"blocks\": [");
  for (std::size_t n = 0; n < result.blocks.size(); ++n) {
    const gridblock& b = result.blocks[n];
    // The comma is written before each entry but the first, so none trails after the last block.
    out.put(n == 0 ? "\n    {" : ",\n    {");
    putcount(out, "block", b.number);
    putcount(out, "blockrow", b.blockrow);
    putcount(out, "blockcolumn", b.blockcolumn);
    // lastrow and lastcolumn are indices from 0, so a lastrow of 11 means 12 spot rows.
    putcount(out, "rows", b.lastrow + 1);
    putcount(out, "columns", b.lastcolumn + 1);
    out.put("\"periods\": {");
    putfield(out, "row", steplength(b.grid.rowstep));
    putfield(out, "column", steplength(b.grid.columnstep), true);
    out.put("}, ");
    // The angle of the column step from the image's horizontal. Rows grow downwards, so a positive
    // angle turns clockwise on the image: a step of 1 row and 100 columns gives about 0.573
    // degrees.
    putfield(out, "rotation",
             std::atan2(b.grid.columnstep.row, b.grid.columnstep.column) * degreesperradian);
    for (const auto& [name, p] : {std::pair<const char*, point>{"origin", b.grid.origin},
                                  {"rowstep", b.grid.rowstep},
                                  {"columnstep", b.grid.columnstep}}) {
      putpoint(out, name, p, "}, ");
    }
    out.put("\"spots\": {");
    putcount(out, "found", b.spots);
    putcount(out, "used", b.used);
    putcount(out, "missing", b.missing, true);
    out.put("}, ");
    putfield(out, "residual", b.rms);
    putlinesource(out, b.latticelines, b.scatter);
    out.put('}');
  }
  out.put("\n  ],\n");
}

// The "inputs" member: the scan, its mask and size, and the channels measured when they are not
// the scan (their files and their columns' names).
void putinputs(textout& out, const gridresult& result, const runfacts& facts) {
  out.put("  \"inputs\": {\"scan\": ");
  putjsonstring(out, facts.scan);
  out.put(", \"masked\": ");
  putjsonstring(out, facts.masked);
  out.put(", ");
  putcount(out, "rows", result.rows);
  putcount(out, "columns", result.columns);
  // Without channels this is the last member; with them, its comma leads on to "measured".
  putcount(out, "maxgrey", facts.maxgrey, facts.channels.empty());
  // `key` carries its own quotes, colon and opening bracket, and any comma before it, so the
  // lambda adds just the words and the closing bracket.
  const auto putlist = [&](const char* key, const std::vector<std::string>& words) {
    out.put(key);
    for (std::size_t n = 0; n < words.size(); ++n) {
      if (n > 0) out.put(", ");
      putjsonstring(out, words[n]);
    }
    out.put(']');
  };
  if (!facts.channels.empty()) {
    putlist("\"measured\": [", facts.measured);
    putlist(", \"channels\": [", facts.channels);
    if (!facts.gridon.empty()) {
      out.put(", \"gridon\": ");
      putjsonstring(out, facts.gridon);
    }
  }
  out.put("},\n");
}

// The "options" member: each option as given, null when it was not.
void putoptions(textout& out, const runfacts& facts) {
  out.put("  \"options\": {");
  const std::pair<const char*, const std::string*> options[] = {
      {"hint", &facts.hint}, {"channel", &facts.channel}, {"summary", &facts.summary}};
  for (std::size_t n = 0; n < std::size(options); ++n) {
    out.put(n == 0 ? "\"" : ", \"");
    out.put(options[n].first);
    out.put("\": ");
    // An option given as an empty string cannot be told from one not given; both become null.
    if (options[n].second->empty()) {
      out.put("null");
    } else {
      putjsonstring(out, *options[n].second);
    }
  }
  out.put("},\n");
}

// The "spots", "statuses" and "flags" members; "clutter" counts the objects of the clutter
// table.
void putspotcounts(textout& out, const gridresult& result) {
  out.put("  \"spots\": {");
  putcount(out, "found", result.spots);
  putcount(out, "used", result.used);
  putcount(out, "missing", result.missing, true);
  out.put("},\n  \"statuses\": {");
  // The cast below needs the status values to run from 0 to spotstatuses - 1 without gaps.
  for (int n = 0; n < spotstatuses; ++n) {
    const auto status = static_cast<spotstatus>(n);
    std::int64_t count = 0;
    // Statuses are counted over both tables, unlike the flags below.
    for (const auto* records : {&result.table, &result.clutter}) {
      for (const spotrecord& s : *records) count += s.status == status;
    }
    // The temporary string gives putcount a terminated text and lives until the call returns.
    putcount(out, std::string(statusname(status)).c_str(), count, n + 1 == spotstatuses);
  }
  out.put("},\n  \"flags\": {");
  for (int k = 0; k < spotflags; ++k) {
    // Each flag is one bit, so k = 3 tests the value 8. A spot with two flags adds to both counts,
    // and the counts may add up to more than the number of spots.
    const auto flag = static_cast<spotflag>(1u << k);
    std::int64_t count = 0;
    for (const spotrecord& s : result.table) count += hasflag(s.flags, flag);
    // Replaces whatever the loop counted for this flag in the main table.
    if (flag == spotflag::clutter) count = static_cast<std::int64_t>(result.clutter.size());
    putcount(out, std::string(flagname(flag)).c_str(), count, k + 1 == spotflags);
  }
  out.put("},\n");
}

// The "lines" member, the last of the report, and the report's end.
void putlines(textout& out, const std::vector<gapline>& lines) {
  out.put("  \"lines\": [");
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const gapline& g = lines[n];
    double x = 0, y = 0, r = 0;
    equation(g, x, y, r);
    out.put(n == 0 ? "\n    {" : ",\n    {");
    out.put("\"family\": \"");
    out.put(g.family);
    out.put("\", ");
    putfield(out, "x", x);
    putfield(out, "y", y);
    putfield(out, "r", r);
    putfield(out, "position", g.position);
    putcount(out, "spots", g.spots);
    putfield(out, "residual", g.rms);
    // A negative block means the line belongs to no block; "fitted" is then the last member.
    putcount(out, "fitted", g.fitted, g.block < 0);
    if (g.block >= 0) putcount(out, "block", g.block, true);
    out.put('}');
  }
  out.put("\n  ]\n}\n");
}

}  // namespace

// Lines keep the order of result.lines, the same order as in the report.
void writegrid(textout& out, const gridresult& result) {
  for (const gapline& g : result.lines) {
    gridline line;
    line.family = g.family == 'h' ? linefamily::horizontal : linefamily::vertical;
    equation(g, line.x, line.y, line.r);
    line.position = g.position;
    line.block = g.block;
    writegridline(out, line);
  }
}

void writecurves(textout& out, const gridresult& result) {
  // Leaves `out` untouched for a straight grid.
  if (!result.grid.warp) return;
  for (const gapline& g : result.lines) {
    gridcurve curve;
    curve.family = g.family == 'h' ? linefamily::horizontal : linefamily::vertical;
    curve.position = g.position;
    for (const point& p : gapcurve(g, result.grid, result.lastrow + 1, result.lastcolumn + 1,
                                   result.rows, result.columns)) {
      curve.points.push_back({p.row, p.column});
    }
    // Fewer than two points make no stretch of curve, so such a line is dropped and the curves may
    // be fewer than the gap lines.
    if (curve.points.size() >= 2) writegridcurve(out, curve);
  }
}

// The whole scan is the image here, so the corner is (0, 0) and the origin is unchanged. The
// leading :: picks the global function of the same name instead of this one.
void writelattice(textout& out, const gridresult& result) {
  ::writelattice(out, filerecord(result.grid, {result.rows, result.columns}, {0, 0},
                                 result.spotheight, result.spotwidth));
}

void writeblocks(textout& out, const gridresult& result) {
  blocklist list;
  list.rows = result.rows;
  list.columns = result.columns;
  for (const gridblock& b : result.blocks) {
    // The chain trains its lines between three spot rows and three spot columns at least: a
    // block the border cuts to fewer is left to gridfit alone.
    if (b.lastrow + 1 < leastchainlines || b.lastcolumn + 1 < leastchainlines) continue;
    // The corners of the block's cells, and the pixels that hold them.
    double top = result.rows, left = result.columns, bottom = -1, right = -1;
    // Cells reach half a step beyond the outer spots: a lastrow of 11 gives rows -0.5 and 11.5. On
    // a turned grid the extremes lie at different corners, so all four are tried.
    for (const double r : {-0.5, b.lastrow + 0.5}) {
      for (const double c : {-0.5, b.lastcolumn + 0.5}) {
        const point p = b.grid.at(r, c);
        top = std::min(top, p.row), bottom = std::max(bottom, p.row);
        left = std::min(left, p.column), right = std::max(right, p.column);
      }
    }
    blockcrop crop;
    // The block keeps its own number, so blocks skipped above leave gaps in the list's numbering.
    crop.number = b.number;
    // Rounded outwards, then held to the scan: 12.3 becomes 12, and -0.7 becomes -1 and then 0.
    crop.top = static_cast<std::int32_t>(std::max(0.0, std::floor(top)));
    crop.left = static_cast<std::int32_t>(std::max(0.0, std::floor(left)));
    // The last row inside the crop, not one past it: in a scan of 500 rows a bottom of 503.2
    // becomes 499.
    const double last = std::min(static_cast<double>(result.rows - 1), std::ceil(bottom));
    const double lastcolumn = std::min(static_cast<double>(result.columns - 1), std::ceil(right));
    crop.spotrows = b.lastrow + 1;
    crop.spotcolumns = b.lastcolumn + 1;
    // Both ends belong to the crop, hence the 1: rows 12 to 199 are 188 rows.
    const imagesize size = {static_cast<std::int32_t>(last) - crop.top + 1,
                            static_cast<std::int32_t>(lastcolumn) - crop.left + 1};
    // Needs crop.top and crop.left already set, as the origin is made relative to them.
    crop.grid =
        filerecord(b.grid, size, {static_cast<double>(crop.top), static_cast<double>(crop.left)},
                   b.spotheight, b.spotwidth);
    list.blocks.push_back(crop);
  }
  writeblocklist(out, list);
}

void writesummary(textout& out, const gridresult& result) {
  // The values are matched by position, so their order matters. The casts are there because braces
  // refuse an implicit narrowing from size_t.
  writefitsummary(out, {result.rowperiod(), result.columnperiod(), result.rotation(),
                        static_cast<std::int64_t>(result.lines.size()), result.rms,
                        static_cast<std::int64_t>(result.warnings.size())});
}

void writereport(textout& out, const gridresult& result, const runfacts& facts) {
  out.put("{\n  \"toolkit\": {\"name\": \"spotgrid\", \"version\": ");
  putjsonstring(out, cli::version());
  out.put("},\n");
  putinputs(out, result, facts);
  putoptions(out, facts);
  out.put("  \"image\": {");
  putcount(out, "rows", result.rows);
  putcount(out, "columns", result.columns, true);
  out.put("},\n  \"periods\": {");
  putfield(out, "row", result.rowperiod());
  putfield(out, "column", result.columnperiod(), true);
  out.put("},\n  ");
  // The separator comes from putfield, so just the line break is added after it.
  putfield(out, "rotation", result.rotation());
  out.put("\n");
  putpoint(out, "origin", result.grid.origin);
  putpoint(out, "rowstep", result.grid.rowstep);
  putpoint(out, "columnstep", result.grid.columnstep);
  putspotcounts(out, result);
  out.put("  ");
  putfield(out, "residual", result.rms);
  out.put("\n  \"spottable\": ");
  putjsonstring(out, facts.spottable);
  out.put(",\n");
  if (!result.blocks.empty()) putblocks(out, result);
  // Blocks each carry their own "linesfrom", so the member for the whole scan appears for a single
  // straight grid alone.
  if (result.blocks.empty() && !result.grid.warp) {
    out.put("  ");
    putlinesource(out, result.latticelines, result.scatter);
    out.put(",\n");
  }
  // The test is on the grid's warp, while the size printed is the result's own figure.
  if (result.grid.warp) {
    out.put("  \"warp\": {");
    putfield(out, "size", result.warp);
    putfield(out, "bend", result.bend, true);
    out.put("},\n");
  }
  // Left out when there are no warnings, so a reader must take a missing member as none.
  if (!result.warnings.empty()) {
    out.put("  \"warnings\": [");
    for (std::size_t n = 0; n < result.warnings.size(); ++n) {
      out.put(n == 0 ? "" : ", ");
      putjsonstring(out, result.warnings[n]);
    }
    out.put("],\n");
  }
  // Called even with no lines: the member before it ends in a comma, and the report's closing
  // brace is written there.
  putlines(out, result.lines);
}

std::string reportpath(const std::string& grid) {
  const std::size_t slash = grid.rfind('/');
  const std::size_t dot = grid.rfind('.');
  // A dot counts when it follows at least one character of the file's own name. "out/scan.grid"
  // gives "out/scan.json"; "out.d/scan" has its dot in the directory and gives "out.d/scan.json";
  // "out/.grid" is all name and gives "out/.grid.json".
  const bool extension =
      dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  return (extension ? grid.substr(0, dot) : grid) + ".json";
}

}  // namespace gridfit
