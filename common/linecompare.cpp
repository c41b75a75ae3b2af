#include "linecompare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

namespace {

struct place {
  double row, column;
};

linewarning warning(std::string text, place where) {
  return {std::move(text), where.row, where.column};
}

// "h line at row P" or "v line at column P".
std::string where(const gridline& line) {
  char text[64];
  std::snprintf(text, sizeof text, "%c line at %s %f", familyletter(line.family),
                line.family == linefamily::horizontal ? "row" : "column", line.position);
  return text;
}

// The place of `line` at `across`: (crossing, across) of an h line, (across, crossing) of a v line.
place at(const gridline& line, double across) {
  const double on = crossing(line, across);
  return line.family == linefamily::horizontal ? place{on, across} : place{across, on};
}

// The middle of a line: where it crosses the middle column (h) or row (v).
place middle(const gridline& line, double rows, double columns) {
  return at(line, ((line.family == linefamily::horizontal ? columns : rows) - 1) / 2);
}

// The end of `line` where it lies farther from `other`.
place farend(const gridline& line, const gridline& other, double rows, double columns) {
  const double last = (line.family == linefamily::horizontal ? columns : rows) - 1;
  const bool atlast = std::fabs(crossing(line, last) - crossing(other, last)) >
                      std::fabs(crossing(line, 0) - crossing(other, 0));
  return at(line, atlast ? last : 0);
}

// The number of blocks the lines belong to; 0 for the lines of one grid.
std::size_t blockcount(const std::vector<gridline>& lines) {
  std::set<std::int32_t> blocks;
  for (const gridline& line : lines) {
    if (line.block >= 0) blocks.insert(line.block);
  }
  return blocks.size();
}

// The one warning of sides of which one or both are grids of blocks, or nothing.
std::optional<std::string> blockwarning(std::size_t lineblocks, std::size_t referenceblocks,
                                        const sidenames& names) {
  if (lineblocks == 0 && referenceblocks == 0) return std::nullopt;
  const std::string tail = ": not compared line by line";
  if (lineblocks > 0 && referenceblocks > 0)
    return names.lines + "'s grid is in " + std::to_string(lineblocks) + " blocks, " +
           names.reference + "'s in " + std::to_string(referenceblocks) + " blocks" + tail;
  const bool lines = lineblocks > 0;
  return (lines ? names.lines : names.reference) + "'s grid is in " +
         std::to_string(lines ? lineblocks : referenceblocks) + " blocks, " +
         (lines ? names.reference : names.lines) + "'s lines are of the whole scan" + tail;
}

}  // namespace

double crossing(const gridline& line, double across) {
  return line.family == linefamily::horizontal ? -(line.x * across + line.r) / line.y
                                               : -(line.y * across + line.r) / line.x;
}

std::optional<double> meeting(const gridline& line, const gridline& other) {
  const double det = line.x * other.y - other.x * line.y;
  if (det == 0) return std::nullopt;
  return line.family == linefamily::horizontal ? (line.y * other.r - other.y * line.r) / det
                                               : (other.x * line.r - line.x * other.r) / det;
}

std::optional<gridline> placeline(linefamily family, const lineequation& line, std::int32_t rows,
                                  std::int32_t columns) {
  gridline placed{family, line.x, line.y, line.r, 0};
  const bool horizontal = family == linefamily::horizontal;
  if ((horizontal ? line.y : line.x) == 0) return std::nullopt;
  placed.position = crossing(placed, horizontal ? (columns - 1) / 2.0 : (rows - 1) / 2.0);
  if (!std::isfinite(placed.position)) return std::nullopt;
  return placed;
}

double gapbetween(const gridline& a, const gridline& b, double first, double last) {
  const double gap = std::max(std::fabs(crossing(a, first) - crossing(b, first)),
                              std::fabs(crossing(a, last) - crossing(b, last)));
  return std::isnan(gap) ? std::numeric_limits<double>::infinity() : gap;
}

double endgap(const gridline& a, const gridline& b, double rows, double columns) {
  return gapbetween(a, b, 0, (a.family == linefamily::horizontal ? columns : rows) - 1);
}

std::optional<nearestline> nearest(const gridline& line, const std::vector<gridline>& others,
                                   double rows, double columns) {
  std::optional<nearestline> found;
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (others[i].family != line.family) continue;
    const double gap = endgap(line, others[i], rows, columns);
    if (!found || gap < found->gap) found = nearestline{i, gap};
  }
  return found;
}

comparison compare(const std::vector<gridline>& lines, const std::vector<gridline>& reference,
                   std::int32_t rows, std::int32_t columns, const sidenames& names) {
  comparison result;
  if (std::optional<std::string> blocks =
          blockwarning(blockcount(lines), blockcount(reference), names)) {
    const double nowhere = std::numeric_limits<double>::quiet_NaN();
    result.warnings.push_back({std::move(*blocks), nowhere, nowhere});
    return result;
  }
  std::vector<bool> matched(reference.size(), false);
  for (const gridline& line : lines) {
    for (std::size_t i = 0; i < reference.size(); ++i) {
      if (reference[i].family == line.family &&
          endgap(line, reference[i], rows, columns) <= agreement)
        matched[i] = true;
    }
    const std::optional<nearestline> match = nearest(line, reference, rows, columns);
    const std::string own = names.lines + "'s " + where(line);
    if (!match) {
      result.warnings.push_back(warning(own + ": " + names.reference + " has no line of its family",
                                        middle(line, rows, columns)));
    } else if (match->gap <= agreement) {
      ++result.agreeing;
    } else {
      const gridline& other = reference[match->index];
      char gap[32];
      std::snprintf(gap, sizeof gap, "%f", match->gap);
      result.warnings.push_back(warning(
          own + ": " + gap + " px from " + names.reference + "'s nearest line, the " + where(other),
          farend(line, other, rows, columns)));
    }
  }
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (!matched[i])
      result.warnings.push_back(warning(names.reference + "'s " + where(reference[i]) + ": " +
                                            names.lines + " has no line within " +
                                            std::to_string(static_cast<int>(agreement)) + " px",
                                        middle(reference[i], rows, columns)));
  }
  return result;
}
