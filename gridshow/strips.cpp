/*
 * Builds a taller picture from an image and lists of items, drawing each list as a strip of text
 * and colour squares below it. legenditems and captionitems make the lists; withstrips measures
 * the items, lays them out, reserves the rows, copies the image and then draws. Positions inside a
 * strip are in font pixels and are multiplied by the text scale only in fill, while the top of a
 * strip is in picture pixels. Measuring and drawing have to agree on every width, or items would
 * overlap or run past the edge.
 */
#include "strips.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace gridshow {

namespace {

struct glyphentry {
  char c;
  glyph rows;
};

// A 5 x 7 font in the manner of the character displays of old terminals.
constexpr glyphentry font[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {degreesign, {0x0C, 0x12, 0x12, 0x0C, 0x00, 0x00, 0x00}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'j', {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'q', {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
    {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
};

// The layout of a strip, in font pixels.
constexpr std::int64_t advance = glyphcolumns + 1;   // from one character to the next
constexpr std::int64_t linepad = 2;                  // above and below the text of a line
constexpr std::int64_t lineheight = glyphrows + 2 * linepad;
constexpr std::int64_t margin = 3;                   // left and right of the items
constexpr std::int64_t swatchside = glyphrows;       // as high as the text
constexpr std::int64_t swatchgap = 3;                // between the swatch and its words
constexpr std::int64_t itemgap = 10;                 // between the items of a line
constexpr std::int32_t largesttextscale = 8;

// The blank column after the last character is not counted, hence the 1 taken off, and empty words
// take no width. A swatch with ten characters is 7 + 3 + 10 * 6 - 1 = 69 wide. Each byte counts as
// one character, which holds for the degree sign because it is a single Latin-1 byte.
std::int64_t itemwidth(const stripitem& item) {
  const std::int64_t n = static_cast<std::int64_t>(item.words.size());
  return (item.swatch ? swatchside + swatchgap : 0) + (n > 0 ? n * advance - 1 : 0);
}

// Where each item of a strip starts: (line, column), in font pixels from the strip's top left.
std::vector<std::pair<std::int64_t, std::int64_t>> layout(const std::vector<stripitem>& items,
                                                          std::int64_t width) {
  std::vector<std::pair<std::int64_t, std::int64_t>> at;
  std::int64_t line = 0, column = margin;
  for (const stripitem& item : items) {
    const std::int64_t w = itemwidth(item);
    if (column > margin && column + w + margin > width) {
      ++line;
      column = margin;
    }
    at.emplace_back(line, column);
    column += w + itemgap;
  }
  return at;
}

// Fills font pixels [row, row + rows) x [column, column + columns) of the strip that starts at
// picture row `top`.
void fill(picture& p, std::int64_t top, std::int32_t scale, std::int64_t row, std::int64_t column,
          std::int64_t rows, std::int64_t columns, colour c) {
  // Only the font coordinates are scaled; top already counts picture rows. At scale 2 one font
  // pixel becomes a 2 x 2 block.
  for (std::int64_t r = (top + row * scale); r < top + (row + rows) * scale; ++r) {
    for (std::int64_t k = column * scale; k < (column + columns) * scale; ++k) p.set(r, k, c);
  }
}

void drawitem(picture& p, std::int64_t top, std::int32_t scale, std::int64_t row,
              std::int64_t column, const stripitem& item) {
  if (item.swatch) {
    fill(p, top, scale, row, column, swatchside, swatchside, *item.swatch);
    column += swatchside + swatchgap;
  }
  for (const char c : item.words) {
    const std::optional<glyph> g = glyphof(c);
    // A character without a glyph draws nothing but still advances below, so the item keeps the
    // width that itemwidth gave it.
    for (std::int64_t r = 0; g && r < glyphrows; ++r) {
      for (std::int64_t k = 0; k < glyphcolumns; ++k) {
        // Column 0 is the highest of the five bits, so k = 0 tests bit 4 and k = 4 tests bit 0.
        if ((*g)[static_cast<std::size_t>(r)] >> (glyphcolumns - 1 - k) & 1) {
          fill(p, top, scale, row + r, column + k, 1, 1, textcolour);
        }
      }
    }
    column += advance;
  }
}

// v with two decimals, without the sign of a value that rounds to zero.
std::string twodecimals(double v) {
  // Room for the longest result: the largest double has 309 digits before the point, and a sign,
  // the point and two decimals are added.
  char text[400];
  char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2).ptr;
  std::string s(text, static_cast<std::size_t>(end - text));
  // Without a digit from 1 to 9 the number was rounded to zero, so -0.004 gives "0.00" and not
  // "-0.00".
  if (s.find_first_of("123456789") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

}  // namespace

// A linear search, short enough for the small table. Both sides of the comparison are plain char,
// so the degree sign matches whether or not char is signed.
std::optional<glyph> glyphof(char c) {
  for (const glyphentry& e : font) {
    if (e.c == c) return e.rows;
  }
  return std::nullopt;
}

// The two line colours are listed whatever is shown. Group boxes and spot boxes share one colour,
// so only the words tell them apart when both are listed.
std::vector<stripitem> legenditems(const shown& what) {
  std::vector<stripitem> items = {{accessible.hline, "h gap line"},
                                  {accessible.vline, "v gap line"}};
  if (what.groups) items.push_back({accessible.box, "group box"});
  if (what.spots) {
    items.push_back({accessible.box, "spot box"});
    items.push_back({centrecolour, "spot centre"});
    items.push_back({missingcolour, "missing cell"});
  }
  if (what.reference) items.push_back({referencecolour, "reference line, dotted"});
  return items;
}

std::vector<stripitem> captionitems(const lattice& grid, std::int64_t hlines,
                                    std::int64_t vlines) {
  constexpr double degreesperradian = 180 / 3.14159265358979323846;
  // A period is the length of a step, not its larger component: a step of 3 rows and 4 columns
  // gives 5.00 px.
  const double rowperiod = std::hypot(grid.rowsteprow, grid.rowstepcolumn);
  const double columnperiod = std::hypot(grid.columnsteprow, grid.columnstepcolumn);
  // Rows grow downwards, so a positive angle is clockwise on the screen. A column step of 3 rows
  // and 4 columns gives 36.87 degrees.
  const double rotation =
      std::atan2(grid.columnsteprow, grid.columnstepcolumn) * degreesperradian;
  return {{std::nullopt, "row period " + twodecimals(rowperiod) + " px"},
          {std::nullopt, "column period " + twodecimals(columnperiod) + " px"},
          {std::nullopt, "rotation " + twodecimals(rotation) + degreesign},
          {std::nullopt, std::to_string(hlines) + " h and " + std::to_string(vlines) +
                             " v lines drawn"}};
}

std::int32_t textscale(std::int32_t columns) {
  // The division drops the remainder: an image of 3000 columns gets scale 5, one below 1024 gets
  // 1, and from 4096 on it stays at 8.
  return std::clamp(columns / columnspertextpixel, 1, largesttextscale);
}

picture withstrips(picture image, const std::vector<std::vector<stripitem>>& strips) {
  // Taken from the image's own width, before any widening, so long words cannot enlarge the text.
  const std::int32_t scale = textscale(image.columns);
  std::int64_t widest = 0;
  for (const auto& items : strips) {
    for (const stripitem& item : items) widest = std::max(widest, itemwidth(item));
  }
  // Wide enough for the widest item with both margins, so that layout can place every item within
  // the picture, if need be on a line of its own.
  const std::int64_t columns =
      std::max<std::int64_t>(image.columns, (widest + 2 * margin) * scale);
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> placed;
  std::int64_t rows = image.rows;
  for (const auto& items : strips) {
    placed.push_back(layout(items, columns / scale));
    // Line numbers never decrease along a list, so the last item's line plus one is the number of
    // lines. An empty list adds no rows.
    const std::int64_t lines = placed.back().empty() ? 0 : placed.back().back().first + 1;
    rows += lines * lineheight * scale;
  }
  // Tested before the pixels are allocated. The first two tests keep the product within 64 bits,
  // and the third leaves room for three bytes per pixel.
  if (rows > INT32_MAX || columns > INT32_MAX || rows * columns > PTRDIFF_MAX / 3) {
    throw std::bad_alloc();
  }

  picture p;
  p.rows = static_cast<std::int32_t>(rows);
  p.columns = static_cast<std::int32_t>(columns);
  p.rgb.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 3);
  // The whole picture gets the strip colour first, which leaves it in the strips and in the
  // widening once the image is copied over.
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    p.rgb[i] = stripcolour.red;
    p.rgb[i + 1] = stripcolour.green;
    p.rgb[i + 2] = stripcolour.blue;
  }
  const std::size_t imagerow = static_cast<std::size_t>(image.columns) * 3;
  for (std::int64_t r = 0; r < image.rows; ++r) {
    // Copied row by row, since a row of the widened picture is longer than a row of the image.
    std::memcpy(p.rgb.data() + static_cast<std::size_t>(r * columns * 3),
                image.rgb.data() + static_cast<std::size_t>(r) * imagerow, imagerow);
  }
  image.rgb = {};

  std::int64_t top = image.rows;
  for (std::size_t s = 0; s < strips.size(); ++s) {
    for (std::size_t i = 0; i < strips[s].size(); ++i) {
      const auto [line, column] = placed[s][i];
      drawitem(p, top, scale, line * lineheight + linepad, column, strips[s][i]);
    }
    const std::int64_t lines = placed[s].empty() ? 0 : placed[s].back().first + 1;
    // Has to match the height reserved for this strip above: two lines at scale 2 take 2 * 11 * 2
    // = 44 rows.
    top += lines * lineheight * scale;
  }
  return p;
}

}  // namespace gridshow
