#pragma once
// The whole picture of a scan: the scan scaled to fit a screen with its marks, insets of it at
// 1:1 when it is larger than that (its four corners and the places warned about), and a
// caption with the scan's name and what was found, with a legend of the colours.

#include <cstdint>
#include <string>
#include <vector>

#include "gridshow.h"
#include "scene.h"
#include "stretch.h"

namespace gridshow {

// The longer side of the overview, in sheet pixels, at most.
constexpr std::int32_t overviewside = 1600;
// Insets, at most this many per row and this wide, and at most this many places warned about.
constexpr std::int32_t insetsperrow = 4;
constexpr std::int32_t insetside = 400;
constexpr std::size_t worstplaces = 4;
// The sheet is at least this wide, so that the caption has room beside a small scan.
constexpr std::int32_t narrowestsheet = 720;

// A window of the scan shown at 1:1 below the overview, with its label.
struct inset {
  std::string label;
  std::int32_t firstrow, firstcolumn, rows, columns;
};

// The insets of a scan of rows x columns shown at `scale`: none at 1:1; otherwise the four
// corners, then the first `worstplaces` warned places that have a place (with none, the
// middle; a place whose window is an earlier inset's is named in that one), each window
// `side` square or the scan's size when smaller, centred on its place and kept inside the scan.
std::vector<inset> insetsof(std::int32_t rows, std::int32_t columns, double scale,
                            const std::vector<warningplace>& warnings, std::int32_t side);

// The words of the caption, in order: the periods and rotation (with a lattice), the spots used
// of those found and how many of them are weak (with spots), the residual (when known), the
// number of warnings (with a second grid), and the scale of an overview. Of a scan without a
// grid, the spots found.
std::vector<std::string> captionwords(const scene& s, double scale);

// The caption's line of a scan without a grid for `reason`: the reason, said to be why there is
// no grid unless it begins by saying what there is none of ("no credible grid: ...").
std::string failureline(const std::string& reason);

// Text as cairo can show it: every byte that is not part of a valid UTF-8 character, and every
// control character, becomes '?'.
std::string showable(const std::string& text);

// The picture of `s` over the scan of rows x columns values (row-major) with the maximum grey
// level `maxgrey`. False when cairo fails (out of memory), leaving `out` unspecified.
bool drawsheet(const std::int32_t* pixels, std::int32_t rows, std::int32_t columns,
               std::int32_t maxgrey, const scene& s, picture& out);

// Frees what cairo and fontconfig hold for the whole process (fonts, caches), once the drawing
// is done, so that a leak check at the end of the process finds nothing of theirs.
void releasefonts();

}  // namespace gridshow
