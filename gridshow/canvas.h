#pragma once
// One view of a scan drawn with cairo: a window of the scan at a scale, placed on the sheet,
// with the grid lines, the marks of the spots beside them, the warnings and, for a scan without
// a grid, the cells of the lattice that was refused.

#include <cairo.h>

#include <cstdint>

#include "scene.h"
#include "stretch.h"

namespace gridshow {

struct view {
  std::int32_t firstrow = 0, firstcolumn = 0, rows = 0, columns = 0;  // of the scan
  double scale = 1;                // sheet pixels per scan pixel, at most 1
  std::int32_t top = 0, left = 0;  // where the window's top left lies on the sheet
  std::int32_t sheetrows() const;
  std::int32_t sheetcolumns() const;
};

// The grid lines and the marks of the used spots are left out where spot rows lie closer than
// this on the sheet: they would cover the scan (the insets show them). Weak spots, and spots of
// any other status, are always marked.
constexpr double densestmarks = 8;  // sheet pixels
// Likewise the cells of a refused lattice.
constexpr double densestcells = 6;

// Draws the view of `s` onto the sheet of `cr`, its grey (the scan's pixels in the window,
// shrunk and stretched) first.
void drawview(cairo_t* cr, cairo_surface_t* sheet, const window& scan, const stretch& grey,
              const scene& s, const view& v);

// Writes `text` on the sheet with its top left at (top, left), in white on what is there.
void drawlabel(cairo_t* cr, const char* text, double top, double left);

// The mark of a spot of `status` (a dashed ring for a missing one, a ring for a weak one)
// centred at (row, column) on the sheet, for the legend as for the views.
void drawmark(cairo_t* cr, spotstatus status, bool weak, double row, double column);

}  // namespace gridshow
