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

// Where a line is compared: from `first` to `last` along it (columns of an h line, rows of a v
// line).
struct extent {
  double first, last;
};

// The whole image's extent of a line's family.
extent wholeextent(const gridline& line, double rows, double columns) {
  return {0, (line.family == linefamily::horizontal ? columns : rows) - 1};
}

// The extent of `line` within its block: between the first and last place where the lines of
// the other family of `others` meet it; the whole image's when they hold none.
extent blockextent(const gridline& line, const std::vector<const gridline*>& others, double rows,
                   double columns) {
  extent along{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const gridline* other : others) {
    if (other->family == line.family) continue;
    if (const std::optional<double> at = meeting(line, *other)) {
      along.first = std::min(along.first, *at);
      along.last = std::max(along.last, *at);
    }
  }
  return along.first <= along.last ? along : wholeextent(line, rows, columns);
}

// The end of `line` where it lies farther from `other`, within `span`.
place farend(const gridline& line, const gridline& other, extent span) {
  const bool atlast = std::fabs(crossing(line, span.last) - crossing(other, span.last)) >
                      std::fabs(crossing(line, span.first) - crossing(other, span.first));
  return at(line, atlast ? span.last : span.first);
}

// The number of blocks the lines belong to; 0 for the lines of one grid.
std::size_t blockcount(const std::vector<gridline>& lines) {
  std::set<std::int32_t> blocks;
  for (const gridline& line : lines) {
    if (line.block >= 0) blocks.insert(line.block);
  }
  return blocks.size();
}

// The one warning of two sides of which only one is a grid of blocks.
std::string blockwarning(std::size_t lineblocks, std::size_t referenceblocks,
                         const sidenames& names) {
  const bool lines = lineblocks > 0;
  return (lines ? names.lines : names.reference) + "'s grid is in " +
         std::to_string(lines ? lineblocks : referenceblocks) + " blocks, " +
         (lines ? names.reference : names.lines) +
         "'s lines are of the whole scan: not compared line by line";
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

namespace {

// Matches the lines of one grid, or one block's, as compare() does, each line compared over
// the extent `span` gives it; its warnings start with `prefix`.
template <typename F>
void matchlines(const std::vector<const gridline*>& lines,
                const std::vector<const gridline*>& reference, F span, const sidenames& names,
                const std::string& prefix, comparison& result) {
  std::vector<bool> matched(reference.size(), false);
  for (const gridline* line : lines) {
    const extent along = span(*line);
    std::optional<nearestline> match;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      if (reference[i]->family != line->family) continue;
      const double gap = gapbetween(*line, *reference[i], along.first, along.last);
      if (gap <= agreement) matched[i] = true;
      if (!match || gap < match->gap) match = nearestline{i, gap};
    }
    const std::string own = prefix + names.lines + "'s " + where(*line);
    if (!match) {
      result.warnings.push_back(warning(own + ": " + names.reference + " has no line of its family",
                                        at(*line, (along.first + along.last) / 2)));
    } else if (match->gap <= agreement) {
      ++result.agreeing;
    } else {
      const gridline& other = *reference[match->index];
      char gap[32];
      std::snprintf(gap, sizeof gap, "%f", match->gap);
      result.warnings.push_back(warning(
          own + ": " + gap + " px from " + names.reference + "'s nearest line, the " + where(other),
          farend(*line, other, along)));
    }
  }
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (matched[i]) continue;
    const extent along = span(*reference[i]);
    result.warnings.push_back(warning(prefix + names.reference + "'s " + where(*reference[i]) +
                                          ": " + names.lines + " has no line within " +
                                          std::to_string(static_cast<int>(agreement)) + " px",
                                      at(*reference[i], (along.first + along.last) / 2)));
  }
}

std::vector<const gridline*> pointers(const std::vector<gridline>& lines, std::int32_t block) {
  std::vector<const gridline*> own;
  for (const gridline& line : lines) {
    if (line.block == block) own.push_back(&line);
  }
  return own;
}

}  // namespace

comparison compare(const std::vector<gridline>& lines, const std::vector<gridline>& reference,
                   std::int32_t rows, std::int32_t columns, const sidenames& names) {
  comparison result;
  const std::size_t lineblocks = blockcount(lines), referenceblocks = blockcount(reference);
  if ((lineblocks == 0) != (referenceblocks == 0)) {
    const double nowhere = std::numeric_limits<double>::quiet_NaN();
    result.warnings.push_back({blockwarning(lineblocks, referenceblocks, names), nowhere, nowhere});
    return result;
  }
  if (lineblocks == 0) {
    matchlines(
        pointers(lines, -1), pointers(reference, -1),
        [&](const gridline& line) { return wholeextent(line, rows, columns); }, names, "", result);
    return result;
  }
  std::set<std::int32_t> blocks;
  for (const std::vector<gridline>* side : {&lines, &reference}) {
    for (const gridline& line : *side) blocks.insert(line.block);
  }
  for (const std::int32_t block : blocks) {
    const std::vector<const gridline*> own = pointers(lines, block);
    const std::vector<const gridline*> theirs = pointers(reference, block);
    // A block's lines are compared where the block is: between the reference's outer lines
    // of the other family, or the side's own when the reference has none.
    const std::vector<const gridline*>& frame = theirs.empty() ? own : theirs;
    // A block the border cuts to too few spot rows or columns for the chain has none of its
    // lines: one warning, not one for each line of the reference.
    if (own.empty()) {
      const double nowhere = std::numeric_limits<double>::quiet_NaN();
      result.warnings.push_back({"block " + std::to_string(block) + ": " + names.lines +
                                     " has no lines of the block: not compared",
                                 nowhere, nowhere});
      continue;
    }
    matchlines(
        own, theirs, [&](const gridline& line) { return blockextent(line, frame, rows, columns); },
        names, "block " + std::to_string(block) + ": ", result);
  }
  return result;
}
