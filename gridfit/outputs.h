#pragma once
// The files gridfit writes from a found grid: the grid file, the lattice file and the report.

#include <string>
#include <vector>

#include "gridfit.h"
#include "textout.h"

namespace gridfit {

// The grid file: one line per gap line, of X * column + Y * row + R = 0 with Y = 1 for h lines
// and X = 1 for v lines.
void writegrid(textout& out, const gridresult& result);

// The lattice file; the spot extents are the mean box height and width of the spots used.
void writelattice(textout& out, const gridresult& result);

// The block list of the result: the scan's size, then for each block the box of its cells
// (half a step beyond its outer spot rows and columns) within the scan and its lattice in that
// box; the size alone for a scan of one grid. Blocks of fewer than `leastchainlines` spot rows
// or columns are left out: the chain cannot train their lines.
constexpr std::int32_t leastchainlines = 3;
void writeblocks(textout& out, const gridresult& result);

// The report as JSON: the image size, periods, rotation, origin and steps, the spot counts, the
// residual, the spot table's path, and every gap line with its equation, position and quality.
// A scan printed as blocks adds the layout ("layout": block rows and columns) and every block's
// own grid ("blocks": its number, place, spot rows and columns, periods, rotation, origin, steps,
// spot counts and residual) before the lines, and each line its block.
//
// Before the grid, what the report can be trusted by later: the toolkit's version, the inputs
// (names as given, size and maximum grey level of the scan; with channels, their files, names
// and what the grid was found on), every option with its value (null
// when not given) and the count of spots of each status.
struct runfacts {
  std::string scan, masked, spottable;  // the paths as given
  std::int32_t maxgrey = 0;             // the scan's, as read
  std::string hint, channel, summary;   // the options' values, empty when not given
  std::vector<std::string> measured;    // the files of the channels measured, as given
  std::vector<std::string> channels;    // the channels' names, none when the scan is measured
  std::string gridon;                   // what the scan is among the channels, or ""
};
void writereport(textout& out, const gridresult& result, const runfacts& facts);

// One tab-separated line: row period, column period, rotation in degrees, the number of gap
// lines, the residual in pixels and the number of warnings, each with six decimals but the
// counts.
void writesummary(textout& out, const gridresult& result);

// The curves file of a grid of a warped lattice: each gap line through the middles between the
// spots of its two rows (or columns) on the image; nothing for a straight lattice.
void writecurves(textout& out, const gridresult& result);

// The report's path beside the grid file: GRID with its extension replaced by ".json".
std::string reportpath(const std::string& grid);

}  // namespace gridfit
