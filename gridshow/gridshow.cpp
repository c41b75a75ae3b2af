/*
 * Paints a scan and its grid into an RGB byte buffer and writes that buffer out as a PPM image. A
 * caller makes the grey picture first, since that sizes the buffer, then draws boxes and lines
 * over it, later colours replacing earlier ones. For a line, blockspan gives the stretch to cover,
 * drawline cuts it to the picture, and drawstretch sets one pixel per step.
 */
#include "gridshow.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "linecompare.h"

namespace gridshow {

// Does not check its indices, so callers must clip to the picture first.
void picture::set(std::int64_t row, std::int64_t column, colour c) {
  std::uint8_t* px = rgb.data() + (row * columns + column) * 3;
  px[0] = c.red;
  px[1] = c.green;
  px[2] = c.blue;
}

picture greypicture(const std::int32_t* pixels, std::int32_t rows, std::int32_t columns,
                    std::int32_t vmax) {
  picture p;
  p.rows = rows;
  p.columns = columns;
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  p.rgb.resize(n * 3);
  const std::int64_t top = vmax > 0 ? vmax : 255;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t v = std::clamp<std::int64_t>(pixels[i], 0, top);
    // Adding half the divisor rounds halves up in integers: with vmax 1000, v = 100 gives 52000 /
    // 2000 = 26. The product needs 64 bits.
    const std::uint8_t g = static_cast<std::uint8_t>(vmax > 0 ? (v * 510 + top) / (2 * top) : v);
    p.rgb[3 * i] = p.rgb[3 * i + 1] = p.rgb[3 * i + 2] = g;
  }
  return p;
}

void drawbox(picture& p, const group& b, colour c) {
  const std::int64_t r0 = std::max<std::int64_t>(b.minrow, 0);
  const std::int64_t r1 = std::min<std::int64_t>(b.maxrow, p.rows - 1);
  const std::int64_t c0 = std::max<std::int64_t>(b.mincol, 0);
  const std::int64_t c1 = std::min<std::int64_t>(b.maxcol, p.columns - 1);
  if (r0 > r1 || c0 > c1) return;
  for (std::int64_t column = c0; column <= c1; ++column) {
    // An edge is drawn only where clipping left it in place: a box with minrow -3 gets no top edge
    // on row 0.
    if (b.minrow == r0) p.set(r0, column, c);
    if (b.maxrow == r1) p.set(r1, column, c);
  }
  for (std::int64_t row = r0; row <= r1; ++row) {
    if (b.mincol == c0) p.set(row, c0, c);
    if (b.maxcol == c1) p.set(row, c1, c);
  }
}

namespace {

// drawline from pixel `from` to `to` along the line.
void drawstretch(picture& p, const gridline& l, colour c, std::int32_t from, std::int32_t to) {
  const bool h = l.family == linefamily::horizontal;
  const double across = h ? p.rows : p.columns;
  for (std::int32_t i = from; i < to; ++i) {
    const double at = std::floor(crossing(l, i) + 0.5);
    // Written so that NaN fails too, before the cast to an integer.
    if (!(at >= 0 && at < across)) continue;
    const std::int64_t j = static_cast<std::int64_t>(at);
    if (h) {
      p.set(j, i, c);
    } else {
      p.set(i, j, c);
    }
  }
}

}  // namespace

span blockspan(const std::vector<gridline>& lines, const gridline& l, std::int32_t rows,
               std::int32_t columns) {
  const bool h = l.family == linefamily::horizontal;
  span whole{0, (h ? columns : rows) - 1.0};
  if (l.block < 0) return whole;
  double first = HUGE_VAL, last = -HUGE_VAL;
  int crossings = 0;
  for (const gridline& o : lines) {
    if (o.block != l.block || o.family == l.family) continue;
    const std::optional<double> at = meeting(l, o);
    if (!at) continue;
    first = std::min(first, *at);
    last = std::max(last, *at);
    ++crossings;
  }
  if (crossings < 2) return whole;
  // Half the mean spacing: crossings at 10, 20 and 30 give 5, so the span is 5 to 35. The test
  // above keeps the divisor from being zero.
  const double half = (last - first) / (crossings - 1) / 2;
  return {first - half, last + half};
}

void drawline(picture& p, const gridline& l, colour c, span over) {
  const std::int32_t steps = l.family == linefamily::horizontal ? p.columns : p.rows;
  const double from = std::max(0.0, std::ceil(over.first));
  // `to` is exclusive: a span of 4.5 to 35.5 draws pixels 5 to 35.
  const double to = std::min(static_cast<double>(steps), std::floor(over.last) + 1);
  if (!(from < to)) return;
  drawstretch(p, l, c, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to));
}

void writeppm(textout& out, const picture& p) {
  out.put("P6\n");
  out.putint(p.columns);
  out.put(' ');
  out.putint(p.rows);
  out.put("\n255\n");
  out.put(std::string_view(reinterpret_cast<const char*>(p.rgb.data()), p.rgb.size()));
}

}  // namespace gridshow
