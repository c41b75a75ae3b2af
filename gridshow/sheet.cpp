/*
 * Composes the finished picture with cairo: the scaled scan on top, rows of insets at 1:1 below it
 * when the scan was shrunk, and the caption at the bottom. The work runs in two passes, because
 * the sheet's height depends on how the caption wraps: the caption is first laid out without
 * drawing, then the sheet is created and the same layout is drawn. Both passes must therefore get
 * the same scene, scale, top and width. The inset list is settled before either pass, and the
 * frames on the overview and the labels of the insets take their letters from its order. The
 * pixels are copied out of cairo last, once all drawing has succeeded.
 */
#include "sheet.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "canvas.h"
#include "chars.h"

namespace gridshow {

namespace {

constexpr double margin = 10;     // around the caption, between the insets
constexpr double itemgap = 22;    // between the items of a line of the caption
constexpr double textsize = 15;   // of the caption
constexpr double titlesize = 18;  // of the scan's name
constexpr double swatchwidth = 18;
constexpr double swatchgap = 6;    // between a swatch and its words
constexpr double insetlabel = 22;  // the band above an inset that names it
constexpr double sheetgrey = 0.12;

enum class swatchkind { none, hline, vline, reference, spot, warning, cell };

// One piece of the caption that is kept whole when lines wrap: an optional swatch and its words.
// The status counts only for a spot's swatch.
struct item {
  swatchkind kind = swatchkind::none;
  spotstatus status = spotstatus::used;
  std::string words;
  bool weak = false;  // of a spot's swatch
};

std::vector<item> legenditems(const scene& s) {
  // Entries are added only for what the scene holds, and their order here is the order they are
  // read in.
  std::vector<item> items;
  if (!s.lines.empty()) {
    items = {{swatchkind::hline, {}, "h line, between spot rows"},
             {swatchkind::vline, {}, "v line, between spot columns"}};
  }
  if (!s.reference.empty()) items.push_back({swatchkind::reference, {}, "the chain's line"});
  // The statuses and weak flags the spots show, found in one pass over them: a million spots
  // looked at once for every swatch cost more than the rest of the legend.
  bool shown[spotstatuses][2] = {};
  for (const spotrecord& spot : s.spots) {
    // The status's integer value is the index, so spotstatuses must stay above the greatest value
    // a spot can have.
    shown[static_cast<int>(spot.status)][hasflag(spot.flags, spotflag::weak)] = true;
  }
  // This list sets the legend's order as well as its content: a status absent from it would be
  // marked on the picture with no entry here.
  for (const spotstatus status : {spotstatus::used, spotstatus::border, spotstatus::odd,
                                  spotstatus::outlier, spotstatus::clutter, spotstatus::missing}) {
    for (const bool weak : {false, true}) {
      if (!shown[static_cast<int>(status)][weak]) continue;
      // Nothing is used of a scan without a grid.
      const std::string words =
          !s.failure.empty() && status == spotstatus::used ? "spot found" : statusword(status);
      // For a scan with a failure, a weak used spot reads "spot found, weak".
      items.push_back({swatchkind::spot, status, weak ? words + ", weak" : words, weak});
    }
  }
  if (!s.warnings.empty()) items.push_back({swatchkind::warning, {}, "place warned about"});
  if (!s.failure.empty() && s.grid)
    items.push_back({swatchkind::cell, {}, "cell of the refused lattice"});
  return items;
}

void drawswatch(cairo_t* cr, const item& it, double top, double left, double height) {
  const double middle = top + height / 2;
  // The save and the restore at the end keep a swatch's dashes, line width and colour from
  // reaching the words and swatches after it.
  cairo_save(cr);
  cairo_new_path(cr);  // the text before leaves a current point that a path would join
  switch (it.kind) {
    case swatchkind::none:
      break;
    case swatchkind::hline:
    case swatchkind::vline:
    case swatchkind::reference: {
      const shade c = it.kind == swatchkind::hline   ? hlineshade
                      : it.kind == swatchkind::vline ? vlineshade
                                                     : referenceshade;
      cairo_set_source_rgb(cr, c.red, c.green, c.blue);
      if (it.kind == swatchkind::reference) {
        // Dashes of 4 with gaps of 3 fill the swatch's 18 exactly: 4 + 3 + 4 + 3 + 4.
        const double dashes[] = {4, 3};
        cairo_set_dash(cr, dashes, 2, 0);
      }
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, left, middle);
      cairo_line_to(cr, left + swatchwidth, middle);
      cairo_stroke(cr);
      break;
    }
    case swatchkind::spot:
      drawmark(cr, it.status, it.weak, middle, left + swatchwidth / 2);
      break;
    case swatchkind::warning:
      cairo_set_source_rgb(cr, warningshade.red, warningshade.green, warningshade.blue);
      cairo_set_line_width(cr, 2);
      // The radius is 18 / 2 - 2 = 7; half the stroke adds 1, so the ring reaches 8 of the 9
      // available on either side.
      cairo_arc(cr, left + swatchwidth / 2, middle, swatchwidth / 2 - 2, 0, 2 * M_PI);
      cairo_stroke(cr);
      break;
    case swatchkind::cell:
      cairo_set_source_rgb(cr, rejectedshade.red, rejectedshade.green, rejectedshade.blue);
      cairo_set_line_width(cr, 1.5);
      cairo_move_to(cr, left + swatchwidth / 2 - 4, middle);
      cairo_line_to(cr, left + swatchwidth / 2 + 4, middle);
      cairo_move_to(cr, left + swatchwidth / 2, middle - 4);
      cairo_line_to(cr, left + swatchwidth / 2, middle + 4);
      cairo_stroke(cr);
      break;
  }
  cairo_restore(cr);
}

// Lays the items out from `top` left to right, `gap` apart, onto further lines where they do
// not fit `width`, drawing them when `draw`; returns the bottom of the last line.
double flow(cairo_t* cr, const std::vector<item>& items, double top, double width, double size,
            double gap, shade colour, bool bold, bool draw) {
  // No items take no height, so the caller's next line starts where this one would have.
  if (items.empty()) return top;
  // The font is set before anything is measured, since the line height and the width of each item
  // follow from it.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double lineheight = std::ceil(font.height + 4);
  double x = margin, y = top;
  for (const item& it : items) {
    const std::string words = showable(it.words);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    const double swatch = it.kind == swatchkind::none ? 0 : swatchwidth + swatchgap;
    const double w = swatch + extents.x_advance;
    // An item that would pass the right margin moves to the next line. The test on x leaves an
    // item too wide for a whole line at the start of its line, where a break would only add an
    // empty one.
    if (x > margin && x + w > width - margin) {
      x = margin;
      y += lineheight;
    }
    if (draw) {
      drawswatch(cr, it, y, x, lineheight);
      cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
      // cairo places text by its baseline, hence the ascent; the 2 is half of the 4 added to the
      // line height.
      cairo_move_to(cr, x + swatch, y + 2 + font.ascent);
      cairo_show_text(cr, words.c_str());
    }
    // The position advances whether or not anything is drawn, so measuring and drawing break lines
    // at the same items.
    x += w + gap;
  }
  return y + lineheight;
}

// Splits the text at spaces so that a long name or reason can wrap between words. Runs of spaces
// give no empty items: "a  b" yields "a" and "b".
std::vector<item> wordsof(const std::string& text) {
  std::vector<item> items;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back({swatchkind::none, {}, text.substr(start, end - start)});
    start = end + 1;
  }
  return items;
}

// The caption's lines from `top`, drawn when `draw`; returns the bottom.
double caption(cairo_t* cr, const scene& s, double scale, double top, double width, bool draw) {
  // The words were split at their spaces, so a third of the text size, here 6, stands in for each
  // space.
  double y =
      flow(cr, wordsof(s.name), top, width, titlesize, titlesize / 3, whiteshade, true, draw);
  if (!s.failure.empty()) {
    y = flow(cr, wordsof(failureline(s.failure)), y, width, textsize, textsize / 3, warningshade,
             true, draw);
  }
  std::vector<item> words;
  // Each phrase is one item, so "row period 4.50 px" is not broken across lines.
  for (std::string& w : captionwords(s, scale)) words.push_back({swatchkind::none, {}, w});
  y = flow(cr, words, y, width, textsize, itemgap, whiteshade, false, draw);
  if (s.legend)
    y = flow(cr, legenditems(s), y + 4, width, textsize - 1, itemgap, whiteshade, false, draw);
  return y;
}

// Two decimals, with -0.004 giving "0.00" and not "-0.00". The buffer bounds the length: a longer
// number is cut to 63 characters.
std::string twodecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  // A value that rounds to 0 is shown without a sign.
  return std::string(text) == "-0.00" ? "0.00" : text;
}

using surfaceptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using contextptr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The frame of each inset on the overview, with its letter.
void markinsets(cairo_t* cr, const std::vector<inset>& insets, double scale) {
  for (std::size_t n = 0; n < insets.size(); ++n) {
    const inset& in = insets[n];
    // Insets are in scan pixels, so they are multiplied by the scale; no offset is needed because
    // the overview starts at the sheet's origin.
    cairo_rectangle(cr, in.firstcolumn * scale, in.firstrow * scale, in.columns * scale,
                    in.rows * scale);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // Must stay the same letter drawsheet puts above the inset: both count from 'A' in list order.
    const std::string letter(1, static_cast<char>('A' + n));
    drawlabel(cr, letter.c_str(), in.firstrow * scale + 2, in.firstcolumn * scale + 2);
  }
}

}  // namespace

// Replaces what cannot be shown by '?', judging each character by its UTF-8 lead byte and the
// continuation bytes after it. This matters because cairo puts a context into a lasting error
// state on invalid UTF-8, and drawsheet would then fail over a scan's name.
std::string showable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
    // A sequence cut off by the end of the text is refused before its bytes are read.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
    }
    if (!valid || c < 0x20 || c == 0x7f) {
      out += '?';
      // Only one byte is skipped, so a good character after a broken lead byte survives: 0xC3
      // followed by 'a' gives "?a".
      ++i;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

// The space is part of the test: "no spots" stays as it is, while "noise too high" becomes "no
// grid: noise too high".
std::string failureline(const std::string& reason) {
  // "no grid: ...", "no credible grid: ...", "no spots ...": the reason says it already.
  if (reason.compare(0, 3, "no ") == 0) return reason;
  return "no grid: " + reason;
}

std::vector<inset> insetsof(std::int32_t rows, std::int32_t columns, double scale,
                            const std::vector<warningplace>& warnings, std::int32_t side) {
  std::vector<inset> insets;
  // At full scale the overview already shows every pixel, so there is nothing to enlarge.
  if (scale >= 1) return insets;
  // Limited to the scan's own size, which keeps rows - h and columns - w from going negative and
  // the clamps below valid.
  const std::int32_t h = std::min(side, rows), w = std::min(side, columns);
  auto around = [&](const std::string& label, double row, double column) {
    // Centres the inset on the place, then moves it inside the scan: with 3000 rows and h = 400,
    // row 2900 gives 2700, clamped to 2600. Clamping before the cast keeps a place far outside
    // from overflowing the integer.
    const auto r =
        static_cast<std::int32_t>(std::clamp(std::floor(row - h / 2.0), 0.0, double(rows - h)));
    const auto c = static_cast<std::int32_t>(
        std::clamp(std::floor(column - w / 2.0), 0.0, double(columns - w)));
    // A place that an inset shows already, such as a corner, is named there.
    for (inset& in : insets) {
      // All insets have the same size, so an equal first corner means the same view. A label can
      // thus become "bottom right, warning 3".
      if (in.firstrow == r && in.firstcolumn == c) {
        in.label += ", " + label;
        return;
      }
    }
    insets.push_back({label, r, c, h, w});
  };
  insets.push_back({"top left", 0, 0, h, w});
  insets.push_back({"top right", 0, columns - w, h, w});
  insets.push_back({"bottom left", rows - h, 0, h, w});
  insets.push_back({"bottom right", rows - h, columns - w, h, w});
  std::size_t placed = 0;
  for (std::size_t n = 0; n < warnings.size() && placed < worstplaces; ++n) {
    // A NaN would pass through the clamp into the integer cast. A skipped place uses up no inset
    // but keeps its number: if the first is skipped, the next is still "warning 2".
    if (!std::isfinite(warnings[n].row) || !std::isfinite(warnings[n].column)) continue;
    around("warning " + std::to_string(n + 1), warnings[n].row, warnings[n].column);
    ++placed;
  }
  if (placed == 0) around("middle", (rows - 1) / 2.0, (columns - 1) / 2.0);
  return insets;
}

std::vector<std::string> captionwords(const scene& s, double scale) {
  std::vector<std::string> words;
  if (s.grid) {
    constexpr double degreesperradian = 180 / 3.14159265358979323846;
    const lattice& g = *s.grid;
    // The length of the step vector, so that the period also holds for a turned lattice: a step of
    // 3 rows and 4 columns is 5.00 px.
    words.push_back("row period " + twodecimals(std::hypot(g.rowsteprow, g.rowstepcolumn)) + " px");
    words.push_back("column period " +
                    twodecimals(std::hypot(g.columnsteprow, g.columnstepcolumn)) + " px");
    // The angle of the column step against the horizontal. Rows grow downwards, so a positive
    // angle is clockwise on the picture: 1 row down over 100 columns gives 0.57.
    words.push_back(
        "rotation " +
        twodecimals(std::atan2(g.columnsteprow, g.columnstepcolumn) * degreesperradian) + "\u00b0");
  }
  if (!s.spots.empty()) {
    std::int64_t found = 0, used = 0, weak = 0;
    for (const spotrecord& spot : s.spots) {
      // Clutter is no spot of the array.
      const bool spotted = spot.status != spotstatus::missing && spot.status != spotstatus::clutter;
      found += spotted;
      // Border spots count as used. With 90 used, 5 border, 3 outlier and 2 missing spots the
      // caption says "95 of 98 spots used".
      used += spot.status == spotstatus::used || spot.status == spotstatus::border;
      weak += spotted && hasflag(spot.flags, spotflag::weak);
    }
    words.push_back(s.failure.empty()
                        ? std::to_string(used) + " of " + std::to_string(found) + " spots used"
                        : std::to_string(found) + " spots found");
    if (weak > 0)
      words.push_back(std::to_string(weak) + (weak == 1 ? " weak spot" : " weak spots"));
  }
  if (s.residual) {
    char text[64];
    std::snprintf(text, sizeof text, "residual %.3f px", *s.residual);
    words.push_back(text);
  }
  if (!s.reference.empty()) {
    // Counts all the warnings, including those that got no inset.
    const std::size_t n = s.warnings.size();
    words.push_back(n == 0 ? "no warnings"
                           : std::to_string(n) + (n == 1 ? " warning" : " warnings"));
  }
  if (scale < 1) {
    // A scale of 0.25 reads "shown at 1:4.00".
    words.push_back("shown at 1:" + twodecimals(1 / scale) + ", insets at 1:1");
  }
  return words;
}

bool drawsheet(const std::int32_t* pixels, std::int32_t rows, std::int32_t columns,
               std::int32_t maxgrey, const scene& s, picture& out) {
  const window scan{pixels, columns, 0, 0, rows, columns};
  const stretch grey = robuststretch(
      pixels, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), maxgrey);
  const std::int32_t longer = std::max(rows, columns);
  // The scan is only ever shrunk; a small one stays at 1:1.
  const double scale = longer > overviewside ? static_cast<double>(overviewside) / longer : 1.0;
  const view overview{0, 0, rows, columns, scale, 0, 0};
  const std::int32_t width = std::max(overview.sheetcolumns(), narrowestsheet);
  // The widest inset that lets a full row fit with a margin on both sides of each: three to a row
  // on a width of 1240 would give (1240 - 40) / 3 = 400.
  const auto side = std::min(
      insetside, static_cast<std::int32_t>((width - margin * (insetsperrow + 1)) / insetsperrow));
  const std::vector<inset> insets = insetsof(rows, columns, scale, s.warnings, side);
  const auto insetrows =
      static_cast<std::int32_t>((insets.size() + insetsperrow - 1) / insetsperrow);
  // The same limit as in insetsof, so the rows are spaced by the height the insets really have.
  const std::int32_t insetheight = insets.empty() ? 0 : std::min(side, rows);
  const double captiontop =
      overview.sheetrows() + insetrows * (margin + insetlabel + insetheight) + margin;

  // The caption's height, measured on a surface of its own.
  surfaceptr scratch(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy);
  // One pixel is enough, as the extents of text depend on the font and not on the surface's size.
  contextptr measure(cairo_create(scratch.get()), cairo_destroy);
  const double bottom = caption(measure.get(), s, scale, captiontop, width, false) + margin;
  // cairo keeps the first error of a context, so this one check covers the whole measuring pass.
  if (cairo_status(measure.get()) != CAIRO_STATUS_SUCCESS) return false;

  const auto height = static_cast<std::int32_t>(std::ceil(bottom));
  surfaceptr sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                   cairo_surface_destroy);
  // cairo returns a surface in an error state, not null, when the size is too large or memory runs
  // out.
  if (cairo_surface_status(sheet.get()) != CAIRO_STATUS_SUCCESS) return false;
  contextptr cr(cairo_create(sheet.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), sheetgrey, sheetgrey, sheetgrey);
  cairo_paint(cr.get());
  drawview(cr.get(), sheet.get(), scan, grey, s, overview);
  // Drawn after the overview, which would otherwise cover the frames.
  markinsets(cr.get(), insets, scale);
  for (std::int32_t n = 0; n < static_cast<std::int32_t>(insets.size()); ++n) {
    const inset& in = insets[static_cast<std::size_t>(n)];
    // The spacing must match that in captiontop, or the last row of insets would run into the
    // caption.
    const auto top = static_cast<std::int32_t>(
        overview.sheetrows() + margin + (n / insetsperrow) * (margin + insetlabel + insetheight));
    const auto left = static_cast<std::int32_t>(margin + (n % insetsperrow) * (side + margin));
    const std::string label = std::string(1, static_cast<char>('A' + n)) + "  " + in.label;
    drawlabel(cr.get(), label.c_str(), top, left);
    drawview(cr.get(), sheet.get(), scan, grey, s,
             {in.firstrow, in.firstcolumn, in.rows, in.columns, 1,
              top + static_cast<std::int32_t>(insetlabel), left});
  }
  caption(cr.get(), s, scale, captiontop, width, true);
  // Required before the pixels are read directly, so that pending drawing has reached them.
  cairo_surface_flush(sheet.get());
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;

  // The output is first touched here, so a false return leaves it as it was.
  out.rows = height;
  out.columns = width;
  out.rgb.resize(tosize(width) * tosize(height) * 3);
  const unsigned char* data = cairo_image_surface_get_data(sheet.get());
  const int stride = cairo_image_surface_get_stride(sheet.get());
  for (std::int32_t r = 0; r < height; ++r) {
    // Rows are found by cairo's stride, in bytes. The wider type is needed because the offset into
    // a large sheet can exceed an int.
    const auto* in =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(r) * stride);
    std::uint8_t* to = out.rgb.data() + tosize(r) * tosize(width) * 3;
    for (std::int32_t c = 0; c < width; ++c) {
      // Each pixel is a 32-bit word with red in bits 16 to 23, so shifting works in either byte
      // order: 0x00D55E00 gives 213, 94, 0.
      to[3 * c] = static_cast<std::uint8_t>(in[c] >> 16);
      to[3 * c + 1] = static_cast<std::uint8_t>(in[c] >> 8);
      to[3 * c + 2] = static_cast<std::uint8_t>(in[c]);
    }
  }
  return true;
}

// Frees the static caches of cairo and fontconfig. cairo goes first, since its cached fonts hold
// fontconfig objects, and no cairo object may still be alive; those of drawsheet are gone when it
// returns.
void releasefonts() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace gridshow
