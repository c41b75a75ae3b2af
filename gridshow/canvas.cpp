#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "chars.h"
#include "gridshow.h"
#include "linecompare.h"

namespace gridshow {

shade statusshade(spotstatus status) {
  switch (status) {
    case spotstatus::used:
      return bluishgreenshade;
    case spotstatus::border:
      return blueshade;
    case spotstatus::odd:
      return yellowshade;
    case spotstatus::outlier:
      return vermillionshade;
    case spotstatus::clutter:
      return clutteredshade;
    case spotstatus::missing:
      return whiteshade;
  }
  return whiteshade;
}

const char* statusword(spotstatus status) {
  switch (status) {
    case spotstatus::used:
      return "spot used";
    case spotstatus::border:
      return "spot cut by the border";
    case spotstatus::odd:
      return "spot of odd size";
    case spotstatus::outlier:
      return "spot off its cell";
    case spotstatus::clutter:
      return "clutter, no spot of the grid";
    case spotstatus::missing:
      return "cell without a spot";
  }
  return "";
}

std::int32_t view::sheetrows() const {
  return std::max(1, static_cast<std::int32_t>(std::lround(rows * scale)));
}
std::int32_t view::sheetcolumns() const {
  return std::max(1, static_cast<std::int32_t>(std::lround(columns * scale)));
}

namespace {

// The radius of a spot's mark, in sheet pixels: this share of the period, within limits.
constexpr double markshare = 0.12;
constexpr double smallestmark = 1.25;
constexpr double largestmark = 2.5;
constexpr double warningradius = 12;  // of the ring around a warned place
constexpr double cellarm = 3;         // of the cross on a refused lattice's cell
constexpr double labelsize = 13;      // font size of labels
constexpr double labelpad = 2;
// A weak spot's mark is a ring in the colour of its status, large enough to be told from a disc
// at any scale; `weakreach` is its outer radius, which keeps it off the spot's box.
constexpr double weakradius = 2.75;
constexpr double weakline = 1.5;
constexpr double weakreach = weakradius + weakline / 2;
constexpr double largeclutter = 8;  // sheet pixels
constexpr double smallestdashedring = 2.5;
constexpr double cluttergap = 1.5;

void setshade(cairo_t* cr, shade c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, alpha);
}

// A point of the scan on the sheet.
struct sheetpoint {
  double y, x;
};

class placer {
 public:
  explicit placer(const view& v) : v_(v) {}
  sheetpoint at(double row, double column) const {
    return {v_.top + (row + 0.5 - v_.firstrow) * v_.scale,
            v_.left + (column + 0.5 - v_.firstcolumn) * v_.scale};
  }
  // Whether a sheet point lies within `reach` of the view.
  bool near(sheetpoint p, double reach) const {
    return p.y >= v_.top - reach && p.y <= v_.top + v_.sheetrows() + reach &&
           p.x >= v_.left - reach && p.x <= v_.left + v_.sheetcolumns() + reach;
  }

 private:
  const view& v_;
};

// Cuts the segment a-b to the rectangle [top, bottom] x [left, right] (Liang-Barsky); false
// when nothing of it is inside. Keeps the coordinates that reach cairo small.
bool clip(sheetpoint& a, sheetpoint& b, double top, double bottom, double left, double right) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return false;
  const sheetpoint from{a.y + t0 * dy, a.x + t0 * dx}, to{a.y + t1 * dy, a.x + t1 * dx};
  a = from;
  b = to;
  return true;
}

// Adds the curve through its points to the path (the view clips it).
void addcurve(cairo_t* cr, const gridcurve& curve, const placer& place) {
  for (std::size_t k = 0; k < curve.points.size(); ++k) {
    const sheetpoint p = place.at(curve.points[k].row, curve.points[k].column);
    if (k == 0) {
      cairo_move_to(cr, p.x, p.y);
    } else {
      cairo_line_to(cr, p.x, p.y);
    }
  }
}

// Adds the part of each line of `family` within the view to the path; a line of a block only
// over the block's spots (blockspan) of the scan of rows x columns.
void addlines(cairo_t* cr, const std::vector<gridline>& lines, linefamily family, const view& v,
              std::int32_t rows, std::int32_t columns, const std::vector<gridcurve>& curves = {}) {
  const placer place(v);
  const double viewfirst =
      family == linefamily::horizontal ? v.firstcolumn - 1.0 : v.firstrow - 1.0;
  const double viewlast = family == linefamily::horizontal ? v.firstcolumn + v.columns + 1.0
                                                           : v.firstrow + v.rows + 1.0;
  for (const gridline& l : lines) {
    if (l.family != family) continue;
    const auto curve = std::find_if(curves.begin(), curves.end(), [&](const gridcurve& c) {
      return c.family == l.family && c.position == l.position;
    });
    if (curve != curves.end()) {
      addcurve(cr, *curve, place);
      continue;
    }
    double first = viewfirst, last = viewlast;
    if (l.block >= 0) {
      const span over = blockspan(lines, l, rows, columns);
      first = std::max(first, over.first);
      last = std::min(last, over.last);
      if (!(first < last)) continue;
    }
    sheetpoint a{}, b{};
    if (family == linefamily::horizontal) {
      if (l.y == 0) continue;
      a = place.at(crossing(l, first), first);
      b = place.at(crossing(l, last), last);
    } else {
      if (l.x == 0) continue;
      a = place.at(first, crossing(l, first));
      b = place.at(last, crossing(l, last));
    }
    if (!std::isfinite(a.x + a.y + b.x + b.y)) continue;
    if (!clip(a, b, v.top - 1.0, v.top + v.sheetrows() + 1.0, v.left - 1.0,
              v.left + v.sheetcolumns() + 1.0)) {
      continue;
    }
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
  }
}

// The smaller of the lattice's two periods on the sheet; with no lattice, no limit.
double sheetperiod(const scene& s, const view& v) {
  if (!s.grid) return HUGE_VAL;
  const lattice& g = *s.grid;
  return std::min(std::hypot(g.rowsteprow, g.rowstepcolumn),
                  std::hypot(g.columnsteprow, g.columnstepcolumn)) *
         v.scale;
}

// The radius of the marks of the spots in a view: smaller where the spots lie close.
double markradius(const scene& s, const view& v) {
  return std::clamp(sheetperiod(s, v) * markshare, smallestmark, largestmark);
}

void drawspots(cairo_t* cr, const scene& s, const view& v) {
  const placer place(v);
  const bool dense = sheetperiod(s, v) < densestmarks;
  const double radius = markradius(s, v);
  const double ringradius =
      s.grid ? std::max(radius, (s.grid->spotheight + s.grid->spotwidth) / 4 * v.scale) : radius;
  // The places of the marks of each status, weak or not, within the view, found in one pass.
  std::map<std::pair<spotstatus, bool>, std::vector<sheetpoint>> marks;
  for (const spotrecord& spot : s.spots) {
    const bool weak = hasflag(spot.flags, spotflag::weak);
    // A weak spot is worth a look, even among the many used ones.
    if (dense && spot.status == spotstatus::used && !weak) continue;
    const bool missing = spot.status == spotstatus::missing;
    // Beside the box's top left corner, outside the box; a ring on an empty cell.
    const double reach = weak ? weakreach : radius;
    const sheetpoint corner = place.at(spot.minrow - 0.5, spot.mincol - 0.5);
    const sheetpoint p =
        missing ? place.at(spot.row, spot.column) : sheetpoint{corner.y - reach, corner.x - reach};
    if (place.near(p, std::max(ringradius, reach) + 1)) marks[{spot.status, weak}].push_back(p);
  }
  for (const auto& [kind, places] : marks) {
    const auto [status, weak] = kind;
    const bool missing = status == spotstatus::missing;
    for (const sheetpoint& p : places) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, p.x, p.y, missing ? ringradius : weak ? weakradius : radius, 0, 2 * M_PI);
    }
    setshade(cr, statusshade(status));
    if (missing) {
      // Dashes break a small ring into specks that look like the scan's noise.
      const double dashes[] = {2, 2};
      if (ringradius >= smallestdashedring) cairo_set_dash(cr, dashes, 2, 0);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
    } else if (weak) {
      cairo_set_line_width(cr, weakline);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
  }
}

// A dashed frame about each object of clutter that is larger on the sheet than `largeclutter`,
// `cluttergap` outside its box: a label or a fiducial mark is seen whole as what the fit left
// out, where the mark at its corner alone would not say which object it stands for.
void drawclutterframes(cairo_t* cr, const scene& s, const view& v) {
  const placer place(v);
  for (const spotrecord& spot : s.spots) {
    if (spot.status != spotstatus::clutter) continue;
    const sheetpoint a = place.at(spot.minrow - 0.5, spot.mincol - 0.5);
    const sheetpoint b = place.at(spot.maxrow + 0.5, spot.maxcol + 0.5);
    if (std::max(b.y - a.y, b.x - a.x) < largeclutter) continue;
    cairo_rectangle(cr, a.x - cluttergap, a.y - cluttergap, b.x - a.x + 2 * cluttergap,
                    b.y - a.y + 2 * cluttergap);
  }
  const double dashes[] = {3, 2};
  cairo_set_dash(cr, dashes, 2, 0);
  setshade(cr, clutteredshade);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// A cross on every cell of the refused lattice within the view, when they are not too dense.
void drawcells(cairo_t* cr, const lattice& g, const view& v) {
  const double det = g.rowsteprow * g.columnstepcolumn - g.rowstepcolumn * g.columnsteprow;
  if (!(std::fabs(det) > 0)) return;
  // The cell indices of the window's corners bound the cells to visit.
  double lowi = HUGE_VAL, highi = -HUGE_VAL, lowj = HUGE_VAL, highj = -HUGE_VAL;
  for (const double row : {v.firstrow - 1.0, v.firstrow + v.rows + 1.0}) {
    for (const double column : {v.firstcolumn - 1.0, v.firstcolumn + v.columns + 1.0}) {
      const double dr = row - g.originrow, dc = column - g.origincolumn;
      const double i = (dr * g.columnstepcolumn - dc * g.columnsteprow) / det;
      const double j = (dc * g.rowsteprow - dr * g.rowstepcolumn) / det;
      lowi = std::min(lowi, i), highi = std::max(highi, i);
      lowj = std::min(lowj, j), highj = std::max(highj, j);
    }
  }
  const placer place(v);
  for (double i = std::floor(lowi); i <= highi; ++i) {
    for (double j = std::floor(lowj); j <= highj; ++j) {
      const sheetpoint p = place.at(g.originrow + i * g.rowsteprow + j * g.columnsteprow,
                                    g.origincolumn + i * g.rowstepcolumn + j * g.columnstepcolumn);
      if (!place.near(p, 0)) continue;
      cairo_move_to(cr, p.x - cellarm, p.y);
      cairo_line_to(cr, p.x + cellarm, p.y);
      cairo_move_to(cr, p.x, p.y - cellarm);
      cairo_line_to(cr, p.x, p.y + cellarm);
    }
  }
  setshade(cr, rejectedshade);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void drawwarnings(cairo_t* cr, const scene& s, const view& v) {
  const placer place(v);
  for (std::size_t n = 0; n < s.warnings.size(); ++n) {
    const sheetpoint p = place.at(s.warnings[n].row, s.warnings[n].column);
    if (!place.near(p, warningradius)) continue;
    cairo_new_sub_path(cr);
    cairo_arc(cr, p.x, p.y, warningradius, 0, 2 * M_PI);
    setshade(cr, warningshade);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    drawlabel(cr, std::to_string(n + 1).c_str(), p.y - warningradius - labelsize - 2 * labelpad,
              p.x + warningradius * 0.7);
  }
}

// The window's pixels, shrunk and stretched, onto the sheet's pixels.
void drawgrey(cairo_surface_t* sheet, const window& scan, const stretch& grey, const view& v) {
  const window w{scan.pixels, scan.stride, v.firstrow, v.firstcolumn, v.rows, v.columns};
  const std::int32_t rows = v.sheetrows(), columns = v.sheetcolumns();
  const std::vector<std::uint8_t> greys = shrink(w, rows, columns, grey);
  cairo_surface_flush(sheet);
  unsigned char* data = cairo_image_surface_get_data(sheet);
  const int stride = cairo_image_surface_get_stride(sheet);
  for (std::int32_t r = 0; r < rows; ++r) {
    auto* out =
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(v.top + r) * stride) +
        v.left;
    const std::uint8_t* in = greys.data() + tosize(r) * tosize(columns);
    for (std::int32_t c = 0; c < columns; ++c) {
      const std::uint32_t g = in[c];
      out[c] = 0xff000000u | g << 16 | g << 8 | g;
    }
  }
  cairo_surface_mark_dirty_rectangle(sheet, v.left, v.top, columns, rows);
}

}  // namespace

void drawlabel(cairo_t* cr, const char* text, double top, double left) {
  cairo_save(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, labelsize);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  cairo_rectangle(cr, left, top, extents.x_advance + 2 * labelpad, font.height + 2 * labelpad);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
  cairo_fill(cr);
  setshade(cr, whiteshade);
  cairo_move_to(cr, left + labelpad, top + labelpad + font.ascent);
  cairo_show_text(cr, text);
  cairo_restore(cr);
}

void drawmark(cairo_t* cr, spotstatus status, bool weak, double row, double column) {
  cairo_save(cr);
  setshade(cr, statusshade(status));
  cairo_new_sub_path(cr);
  if (status == spotstatus::missing) {
    const double dashes[] = {2, 2};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 1);
    cairo_arc(cr, column, row, 2 * largestmark, 0, 2 * M_PI);
    cairo_stroke(cr);
  } else if (weak) {
    cairo_set_line_width(cr, weakline);
    cairo_arc(cr, column, row, weakradius, 0, 2 * M_PI);
    cairo_stroke(cr);
  } else {
    cairo_arc(cr, column, row, largestmark, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void drawview(cairo_t* cr, cairo_surface_t* sheet, const window& scan, const stretch& grey,
              const scene& s, const view& v) {
  drawgrey(sheet, scan, grey, v);
  cairo_save(cr);
  cairo_rectangle(cr, v.left, v.top, v.sheetcolumns(), v.sheetrows());
  cairo_clip(cr);
  // Lines closer than this are a texture that hides the scan: the insets show them.
  if (sheetperiod(s, v) >= densestmarks) {
    cairo_set_line_width(cr, 1);
    addlines(cr, s.lines, linefamily::horizontal, v, scan.rows, scan.columns, s.curves);
    setshade(cr, hlineshade, 0.85);
    cairo_stroke(cr);
    addlines(cr, s.lines, linefamily::vertical, v, scan.rows, scan.columns, s.curves);
    setshade(cr, vlineshade, 0.85);
    cairo_stroke(cr);
    if (!s.reference.empty()) {
      const double dashes[] = {4, 3};
      cairo_set_dash(cr, dashes, 2, 0);
      addlines(cr, s.reference, linefamily::horizontal, v, scan.rows, scan.columns);
      addlines(cr, s.reference, linefamily::vertical, v, scan.rows, scan.columns);
      setshade(cr, referenceshade, 0.8);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
    }
  }
  if (!s.failure.empty() && s.grid && sheetperiod(s, v) >= densestcells) drawcells(cr, *s.grid, v);
  drawclutterframes(cr, s, v);
  drawspots(cr, s, v);
  drawwarnings(cr, s, v);
  cairo_restore(cr);
}

}  // namespace gridshow
