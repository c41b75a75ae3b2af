#include "spots.h"

#include <algorithm>

#include "median.h"

namespace gridfit {

namespace {

// Boxes covering the image more than this many times over are nested deeply.
constexpr std::int64_t nestedboxes = 4;

// Each spot's box, its cuts by the border and its background level.
void measurebackgrounds(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                        std::int32_t rows, std::int32_t columns, const std::vector<group>& groups,
                        std::vector<spot>& spots) {
  std::vector<std::int32_t> ring;
  std::vector<std::uint32_t> counts;
  bool wholeknown = false;
  double whole = 0;
  for (std::size_t n = 0; n < groups.size(); ++n) {
    const group& b = groups[n];
    spot& s = spots[n];
    s.box = b;
    s.rowcut = b.minrow == 0 || b.maxrow == rows - 1;
    s.columncut = b.mincol == 0 || b.maxcol == columns - 1;
    ring.clear();
    const std::int32_t r0 = std::max(0, b.minrow - backgroundmargin);
    const std::int32_t r1 = std::min(rows - 1, b.maxrow + backgroundmargin);
    const std::int32_t c0 = std::max(0, b.mincol - backgroundmargin);
    const std::int32_t c1 = std::min(columns - 1, b.maxcol + backgroundmargin);
    for (std::int32_t r = r0; r <= r1; ++r) {
      const bool inside = r >= b.minrow && r <= b.maxrow;
      for (std::int32_t c = c0; c <= c1; ++c) {
        if (inside && c == b.mincol) c = b.maxcol + 1;  // only the ring around the box
        if (c > c1) break;
        if (labels[r][c] == 0) ring.push_back(grey[r][c]);
      }
    }
    if (ring.empty()) {
      if (!wholeknown) {
        std::vector<double> all;
        for (std::int32_t r = 0; r < rows; ++r) {
          for (std::int32_t c = 0; c < columns; ++c) {
            if (labels[r][c] == 0) all.push_back(grey[r][c]);
          }
        }
        whole = medianinplace(all);
        wholeknown = true;
      }
      s.background = whole;
    } else {
      s.background = greymedian(ring, counts);
    }
  }
}

// Each spot's pixel count, intensity and centre above its background.
void weighpixels(gridview<const std::int32_t> grey, gridview<const std::int32_t> labels,
                 std::int32_t rows, std::int32_t columns, const std::vector<group>& groups,
                 std::vector<spot>& spots) {
  // Each group's pixels are added up within its box, in the order one pass over the image
  // would add them, while the rows are still in the cache from the ring around it; boxes that
  // nest so deeply that they cover the image several times over are added up by that one pass.
  std::vector<point> weighted(groups.size());
  const auto add = [&](std::size_t n, std::int32_t r, std::int32_t c) {
    spot& s = spots[n];
    const double w = std::max(0.0, grey[r][c] - s.background);
    ++s.pixels;
    s.intensity += w;
    weighted[n].row += w * r;
    weighted[n].column += w * c;
  };
  std::int64_t boxpixels = 0;
  for (const group& b : groups) {
    boxpixels += static_cast<std::int64_t>(b.maxrow - b.minrow + 1) * (b.maxcol - b.mincol + 1);
  }
  if (boxpixels <= nestedboxes * static_cast<std::int64_t>(rows) * columns) {
    for (std::size_t n = 0; n < groups.size(); ++n) {
      const group& b = groups[n];
      const std::int32_t number = static_cast<std::int32_t>(n) + 1;
      for (std::int32_t r = b.minrow; r <= b.maxrow; ++r) {
        for (std::int32_t c = b.mincol; c <= b.maxcol; ++c) {
          if (labels[r][c] == number) add(n, r, c);
        }
      }
    }
  } else {
    for (std::int32_t r = 0; r < rows; ++r) {
      for (std::int32_t c = 0; c < columns; ++c) {
        if (labels[r][c] != 0) add(static_cast<std::size_t>(labels[r][c] - 1), r, c);
      }
    }
  }
  for (std::size_t n = 0; n < spots.size(); ++n) {
    spot& s = spots[n];
    if (s.intensity > 0) {
      s.centre = {weighted[n].row / s.intensity, weighted[n].column / s.intensity};
    } else {  // no pixel above the background: the middle of the box
      s.centre = {(s.box.minrow + s.box.maxrow) / 2.0, (s.box.mincol + s.box.maxcol) / 2.0};
    }
  }
}

}  // namespace

std::vector<spot> measurespots(gridview<const std::int32_t> grey,
                               gridview<const std::int32_t> labels, std::int32_t rows,
                               std::int32_t columns, const std::vector<group>& groups) {
  std::vector<spot> spots(groups.size());
  measurebackgrounds(grey, labels, rows, columns, groups, spots);
  weighpixels(grey, labels, rows, columns, groups, spots);
  return spots;
}

std::vector<group> labelgroups(gridview<std::int32_t> image, std::int32_t rows,
                               std::int32_t columns) {
  // First pass: each run of non-zero pixels takes the label of a run it touches in the row
  // above, or a new one; a run touching runs of two labels joins them. Labels are handed out in
  // row-major order and a joined set keeps its smallest, so every set's root is the label of its
  // group's first run, and parent[l] < l for every other label. Each label's box is widened as
  // its runs come, starting from the row where it is handed out.
  std::vector<std::int32_t> parent{0};
  std::vector<group> labelboxes(1);
  const auto root = [&parent](std::int32_t l) {
    while (parent[static_cast<std::size_t>(l)] != l) {
      std::int32_t& up = parent[static_cast<std::size_t>(l)];
      up = parent[static_cast<std::size_t>(up)];  // halves the path for later searches
      l = up;
    }
    return l;
  };
  for (std::int32_t r = 0; r < rows; ++r) {
    std::int32_t* const row = image[r];
    const std::int32_t* const above = r > 0 ? image[r - 1] : nullptr;
    for (std::int32_t c = 0; c < columns; ++c) {
      if (row[c] == 0) continue;
      const std::int32_t start = c;
      while (c + 1 < columns && row[c + 1] != 0) ++c;
      std::int32_t label = 0;
      const std::int32_t first = std::max(start - 1, 0), last = std::min(c + 1, columns - 1);
      for (std::int32_t q = first; above && q <= last; ++q) {
        if (above[q] == 0 || (q > first && above[q - 1] == above[q])) continue;  // once per run
        const std::int32_t other = root(above[q]);
        if (label == 0 || other == label) {
          label = other;
          continue;
        }
        parent[static_cast<std::size_t>(std::max(label, other))] = std::min(label, other);
        label = std::min(label, other);
      }
      if (label == 0) {
        label = static_cast<std::int32_t>(parent.size());
        parent.push_back(label);
        labelboxes.push_back({label, r, start, r, c});
      }
      std::fill(row + start, row + c + 1, label);
      group& b = labelboxes[static_cast<std::size_t>(label)];
      b.mincol = std::min(b.mincol, start);
      b.maxrow = r;
      b.maxcol = std::max(b.maxcol, c);
    }
  }
  // Each label's group number, in the order of the roots (a label below is numbered already),
  // and the group's box, of all its labels' boxes. The first label that is not a root is the
  // first whose number differs from it; the rows above the one it was handed out in hold only
  // labels before it.
  std::vector<std::int32_t>& number = parent;
  std::vector<group> boxes;
  std::int32_t firstrenumbered = rows;
  for (std::size_t l = 1; l < number.size(); ++l) {
    const group& b = labelboxes[l];
    if (static_cast<std::size_t>(number[l]) == l) {
      number[l] = static_cast<std::int32_t>(boxes.size()) + 1;
      boxes.push_back({number[l], b.minrow, b.mincol, b.maxrow, b.maxcol});
      continue;
    }
    firstrenumbered = std::min(firstrenumbered, b.minrow);
    number[l] = number[static_cast<std::size_t>(number[l])];
    group& joined = boxes[static_cast<std::size_t>(number[l]) - 1];
    joined.minrow = std::min(joined.minrow, b.minrow);
    joined.mincol = std::min(joined.mincol, b.mincol);
    joined.maxrow = std::max(joined.maxrow, b.maxrow);
    joined.maxcol = std::max(joined.maxcol, b.maxcol);
  }
  // Second pass, only where labels were joined: the numbers replace the labels.
  for (std::int32_t r = firstrenumbered; r < rows; ++r) {
    std::int32_t* const row = image[r];
    for (std::int32_t c = 0; c < columns; ++c) row[c] = number[static_cast<std::size_t>(row[c])];
  }
  return boxes;
}

std::vector<spot> findspots(gridview<const std::int32_t> grey, gridview<std::int32_t> masked,
                            std::int32_t rows, std::int32_t columns) {
  const std::vector<group> groups = labelgroups(masked, rows, columns);
  return measurespots(grey, masked, rows, columns, groups);
}

}  // namespace gridfit
