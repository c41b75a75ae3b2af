/*
 * Builds a list of unwanted marks and adds them to an image row by row. makeclutter fixes each
 * item's place, size and level once; drawclutter and writeclutter then read such a list, so the
 * picture and the truth can describe the same marks. Random values come from one counted stream,
 * which makes the order of the draws part of the result: changing the number of specks moves the
 * blobs and scratches that follow. The frame, fiducials and label take no draws and are placed
 * from the options alone.
 */
#include "clutter.h"

#include <algorithm>
#include <cmath>

#include "font.h"
#include "geometry.h"

namespace spotgen {

namespace {

constexpr double scratchlevel = 0.6;
constexpr double gaussreach = 2;  // deviations

// The draws of the clutter stream, in order.
class draws {
 public:
  explicit draws(const params& p) : key_(splitmix(p.seed, clutterstream)) {}
  double next() { return uniform(key_, n_++); }

 private:
  std::uint64_t key_, n_ = 0;
};

// The end point repeats the centre, so columnsof can take the least and greatest of both for round
// items too.
clutteritem round(clutteritem::form f, const char* name, double row, double col, double size,
                  double level) {
  const double reach = f == clutteritem::form::gauss ? gaussreach * size : size;
  return {f, name, row, col, row, col, size, level, row - reach, row + reach};
}

clutteritem segment(const char* name, double row, double col, double row1, double col1,
                    double halfwidth, double level) {
  return {clutteritem::form::segment,
          name,
          row,
          col,
          row1,
          col1,
          halfwidth,
          level,
          std::min(row, row1) - halfwidth,
          std::max(row, row1) + halfwidth};
}

void addframe(const params& p, std::vector<clutteritem>& items) {
  // m is the distance from the outermost pixel centres to a side's centre line: margin 10 and
  // frame 4 give 12, and the side covers 10 to 14.
  const double half = p.frame / 2, m = p.framemargin + half;
  const double bottom = p.height - 1 - m, right = p.width - 1 - m;
  items.push_back(segment("frame", m, m, m, right, half, p.peak));
  items.push_back(segment("frame", bottom, m, bottom, right, half, p.peak));
  items.push_back(segment("frame", m, m, bottom, m, half, p.peak));
  items.push_back(segment("frame", m, right, bottom, right, half, p.peak));
}

// The label's top left corner: two font pixels inside the frame, from the bottom left corner.
point labelcorner(const params& p) {
  const double margin = p.framemargin + p.frame + 2 * (p.labelsize / glyphrows);
  return {p.height - margin - p.labelsize, margin};
}

void addlabel(const params& p, std::vector<clutteritem>& items) {
  const double pixel = p.labelsize / glyphrows;
  const double top = labelcorner(p).row;
  double left = labelcorner(p).column;
  for (char c : p.label) {
    const std::uint8_t* g = labelglyph(c);
    for (int gr = 0; gr < glyphrows; ++gr) {
      for (int gc = 0; gc < glyphcolumns; ++gc) {
        // Glyph column 0 is bit 4 and column 4 is bit 0; unset bits add no item.
        if ((g[gr] >> (glyphcolumns - 1 - gc) & 1) == 0) continue;
        const double r0 = top + gr * pixel, c0 = left + gc * pixel;
        items.push_back({clutteritem::form::box, "labelpixel", r0, c0, r0 + pixel, c0 + pixel, 0,
                         p.peak, r0, r0 + pixel});
      }
    }
    left += (glyphcolumns + 1) * pixel;
  }
}

}  // namespace

std::vector<clutteritem> makeclutter(const params& p) {
  std::vector<clutteritem> items;
  draws d(p);
  const double lastrow = p.height - 1, lastcol = p.width - 1;
  for (std::int32_t k = 0; k < p.specks; ++k) {
    // Declarators run left to right, so the row takes the first draw and the column the second.
    // The radius takes the third and the level the fourth, hence after 10 specks blob 0 starts at
    // draw 40, counted from 0.
    const double row = d.next() * lastrow, col = d.next() * lastcol;
    const double radius = specksmallest + (p.speckradius - specksmallest) * d.next();
    items.push_back(
        round(clutteritem::form::disc, "speck", row, col, radius, p.peak * (0.5 + d.next())));
  }
  for (std::int32_t k = 0; k < p.blobs; ++k) {
    const double row = d.next() * lastrow, col = d.next() * lastcol;
    const double deviation = p.radius * (1 + d.next());
    items.push_back(round(clutteritem::form::gauss, "blob", row, col, deviation,
                          p.peak * (0.3 + 0.7 * d.next())));
  }
  for (std::int32_t k = 0; k < p.scratches; ++k) {
    const double row = d.next() * lastrow, col = d.next() * lastcol;
    const sincos direction = sincosturn(d.next());
    const double length = std::min(p.width, p.height) * (0.25 + 0.25 * d.next());
    const double halfwidth = 0.5 + 0.5 * d.next();
    items.push_back(segment("scratch", row, col, row + length * direction.sin,
                            col + length * direction.cos, halfwidth, p.peak * scratchlevel));
  }
  if (p.frame > 0) addframe(p, items);
  if (p.fiducials > 0) {
    // With radius 5 the centre is 15 from the edge and the disc covers 10 to 20.
    const double f = p.fiducials, near = 3 * f;
    for (double row : {near, lastrow - near}) {
      for (double col : {near, lastcol - near}) {
        items.push_back(round(clutteritem::form::disc, "fiducial", row, col, f, p.peak));
      }
    }
  }
  if (!p.label.empty()) addlabel(p, items);
  return items;
}

namespace {

// The distance squared from (row, col) to the item's segment.
double segmentdistancesq(const clutteritem& s, double row, double col) {
  const double dr = s.row1 - s.row, dc = s.col1 - s.col;
  const double lengthsq = dr * dr + dc * dc;
  double t = lengthsq > 0 ? ((row - s.row) * dr + (col - s.col) * dc) / lengthsq : 0;
  // Clamping measures from the end itself for positions beyond it, which rounds the ends. For the
  // segment (0, 0) to (0, 10) and the point (3, 14), t drops from 1.4 to 1 and the result is 9 +
  // 16 = 25.
  t = std::clamp(t, 0.0, 1.0);
  const double er = row - (s.row + t * dr), ec = col - (s.col + t * dc);
  return er * er + ec * ec;
}

// The columns an item can reach on row r, within the image.
void columnsof(const clutteritem& it, double width, double& first, double& last) {
  const double reach = it.f == clutteritem::form::gauss ? gaussreach * it.size : it.size;
  // For an item wholly beside the image first ends up above last, and the loop in drawclutter does
  // not run.
  first = std::max(0.0, std::ceil(std::min(it.col, it.col1) - reach));
  last = std::min(width - 1, std::floor(std::max(it.col, it.col1) + reach));
}

}  // namespace

// The size of sums is taken as the image width, so it must hold one value per column. Levels are
// added to what is there, so overlapping items brighten each other.
void drawclutter(const std::vector<clutteritem>& items, std::int32_t r, std::vector<double>& sums) {
  const double width = static_cast<double>(sums.size());
  for (const clutteritem& it : items) {
    if (r < it.top || r > it.bottom) continue;
    double first = 0, last = -1;
    columnsof(it, width, first, last);
    const double dr = r - it.row;
    for (double col = first; col <= last; ++col) {
      const double dc = col - it.col;
      double add = 0;
      switch (it.f) {
        case clutteritem::form::disc:
          add = dr * dr + dc * dc <= it.size * it.size ? it.level : 0;
          break;
        case clutteritem::form::gauss: {
          const double dsq = dr * dr + dc * dc, reach = gaussreach * it.size;
          // The column range comes from a square around the blob, so the distance is tested again
          // to keep the cut-off round.
          add = dsq <= reach * reach ? it.level * expminus(dsq / (2 * it.size * it.size)) : 0;
          break;
        }
        case clutteritem::form::segment:
          add = segmentdistancesq(it, r, col) <= it.size * it.size ? it.level : 0;
          break;
        case clutteritem::form::box:
          // The far edges are left out so that neighbouring label pixels do not both cover a
          // shared row or column; a box from 2 to 4 fills 2 and 3.
          add = r < it.row1 && col < it.col1 ? it.level : 0;
          break;
      }
      sums[static_cast<std::size_t>(col)] += add;
    }
  }
}

void writeclutter(textout& out, const std::vector<clutteritem>& items, const params& p) {
  auto values = [&](std::initializer_list<double> vs) {
    for (double v : vs) {
      out.put(' ');
      out.putf(v, 6);
    }
  };
  for (const clutteritem& it : items) {
    if (it.f == clutteritem::form::box) continue;  // the label is one line below
    out.put(it.name);
    if (it.f == clutteritem::form::segment) {
      // The truth gives the full width, while size holds half of it.
      values({it.row, it.col, it.row1, it.col1, 2 * it.size});
    } else {
      values({it.row, it.col, it.size});
    }
    out.put('\n');
  }
  if (p.label.empty()) return;
  out.put("label");
  values({labelcorner(p).row, labelcorner(p).column, p.labelsize});
  out.put(' ');
  out.put(p.label);
  out.put('\n');
}

}  // namespace spotgen
