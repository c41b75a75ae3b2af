#pragma once
// The spot table: one line per grid cell whose lattice position lies inside the image, and, in
// a table of its own (the clutter table), one line per object that belongs to no cell. A header
// line names the tab-separated columns:
//
//   block gridrow gridcol row column minrow mincol maxrow maxcol status flags
//
// then, for every channel, the measures of the cell in it:
//
//   fgpixels fgmean fgmedian fgsd bgpixels bgmean bgmedian bgsd net snr saturated
//
// and last, when there are exactly two channels, "ratio": the second channel's net signal over
// the first's. With one channel the measures' names stand alone; with several each is prefixed
// by its channel's name and a dot ("cy5.fgmean").
//
// block counts the blocks of an array printed as blocks (0 for a scan of one grid); gridrow and
// gridcol count the block's spot rows and columns from 0; row and column ("%.4f") are where the
// cell was measured: the centre of its spot, or the cell's lattice position when it has none.
// The box is the spot's (NA when the cell has none). The status says how the spot entered the
// fit; flags are the cell's flags in their fixed order, joined by commas. The foreground is the
// disc about row and column, the background a ring about it clear of its neighbours and of
// every spot; mean, median and standard deviation (of a sample: NA below two pixels) are of
// their grey values; net = fgmean - bgmedian, snr = (fgmean - bgmean) / bgsd; saturated counts
// the foreground pixels at the channel's maximum grey level. Levels and snr are "%.3f", ratio
// "%.4f"; a value that cannot be had (no background pixels, a deviation of 0) is NA.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textout.h"

enum class spotstatus {
  used,     // in the lattice and line fits
  border,   // its group touches the border: only the coordinate the border does not cut is used
  odd,      // far from the usual spot size (a merged blob or a speck): not used
  outlier,  // far from its lattice cell: not used
  missing,  // a grid cell inside the image without a spot
  clutter,  // an object of the clutter table: in no cell, or in one that has its spot
};

// How many statuses there are, and the word of each in the table.
constexpr int spotstatuses = 6;
std::string_view statusname(spotstatus s);

// A cell's flags, one bit each, in the order the table writes them.
enum class spotflag : std::uint32_t {
  found = 1,      // a spot lies in the cell
  missing = 2,    // none does
  weak = 4,       // found, but in no channel a clear step above its background
  saturated = 8,  // some foreground pixel at the maximum grey level, in some channel
  odd = 16,       // the spot's size is far from the usual
  outlier = 32,   // the spot lies far from its lattice position
  border = 64,    // the image's border cuts the spot
  clutter = 128,  // other objects lay in the cell (the clutter table), or this is one
};
constexpr int spotflags = 8;
bool hasflag(std::uint32_t flags, spotflag f);
std::string_view flagname(spotflag f);
void setflag(std::uint32_t& flags, spotflag f);

// One cell's (or object's) measures in one channel. NaN where the table writes NA.
struct channelmeasure {
  std::int64_t fgpixels = 0;
  double fgmean = 0, fgmedian = 0, fgsd = 0;
  std::int64_t bgpixels = 0;
  double bgmean = 0, bgmedian = 0, bgsd = 0;
  double net = 0, snr = 0;
  std::int64_t saturated = 0;
};

struct spotrecord {
  std::int32_t block = 0;
  std::int32_t gridrow = 0, gridcol = 0;
  double row = 0, column = 0;
  bool boxed = false;  // the box is known: a spot or an object, not an empty cell
  std::int32_t minrow = 0, mincol = 0, maxrow = 0, maxcol = 0;
  spotstatus status = spotstatus::used;
  std::uint32_t flags = 0;
  std::vector<channelmeasure> channels;  // one per channel of the table, in its order
};

struct spottable {
  std::vector<std::string> channels;  // the channels' names; one unnamed channel: {""}
  std::vector<spotrecord> spots;
};

// The header line, then one line per record, in the order given. Every record holds one measure
// per channel.
void writespottable(textout& out, const spottable& table);

struct spottableread {
  spottable table;
  // Empty when the table was read; otherwise "line N: what is wrong" of the first bad line.
  std::string problem;
};

// A spot table written by writespottable (a clutter table too).
spottableread readspottable(std::string_view text);
