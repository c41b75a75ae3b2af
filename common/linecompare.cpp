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

// How far a line lies from a line of the reference, and where; beyond the bow of the reference's
// curve when `bowed`.
struct curvegap {
  double gap;
  place farthest;
  bool bowed;
};

// The largest gap between `line` and the points of `curve` within `span`, less the spread of
// those points' departures across from the chord through the first and the last of them;
// nothing when fewer than two points lie within `span`.
std::optional<curvegap> curvegapof(const gridline& line, const gridcurve& curve, extent span) {
  const bool horizontal = line.family == linefamily::horizontal;
  std::vector<curvepoint> within;
  for (const curvepoint& p : curve.points) {
    const double along = horizontal ? p.column : p.row;
    if (along >= span.first && along <= span.last) within.push_back(p);
  }
  if (within.size() < 2) return std::nullopt;
  const auto along = [&](const curvepoint& p) { return horizontal ? p.column : p.row; };
  const auto across = [&](const curvepoint& p) { return horizontal ? p.row : p.column; };
  const curvepoint &first = within.front(), &last = within.back();
  const double slope = (across(last) - across(first)) / (along(last) - along(first));
  double lowest = 0, highest = 0, widest = -1, farthest = along(first);
  for (const curvepoint& p : within) {
    const double departure = across(p) - (across(first) + slope * (along(p) - along(first)));
    lowest = std::min(lowest, departure);
    highest = std::max(highest, departure);
    const double gap = std::fabs(crossing(line, along(p)) - across(p));
    if (!(gap <= widest)) {
      widest = gap;
      farthest = along(p);
    }
  }
  const double gap = std::max(0.0, widest - (highest - lowest));
  return curvegap{std::isnan(gap) ? std::numeric_limits<double>::infinity() : gap,
                  at(line, farthest), true};
}

// A line of the reference, with its curve when the reference has one for it.
struct referenceline {
  const gridline* line;
  const gridcurve* curve;  // none: the line is straight
};

// How far `line` lies from `reference` within `along`, and the place a warning names.
curvegap gapto(const gridline& line, const referenceline& reference, extent along) {
  if (reference.curve != nullptr) {
    if (const std::optional<curvegap> bowed = curvegapof(line, *reference.curve, along))
      return *bowed;
  }
  return {gapbetween(line, *reference.line, along.first, along.last),
          farend(line, *reference.line, along), false};
}

// Matches the lines of one grid, or one block's, as compare() does, each line compared over
// the extent `span` gives it; its warnings start with `prefix`.
template <typename F>
void matchlines(const std::vector<const gridline*>& lines,
                const std::vector<referenceline>& reference, F span, const sidenames& names,
                const std::string& prefix, comparison& result) {
  std::vector<bool> matched(reference.size(), false);
  for (const gridline* line : lines) {
    const extent along = span(*line);
    std::optional<nearestline> match;
    curvegap nearestgap{0, {0, 0}, false};
    for (std::size_t i = 0; i < reference.size(); ++i) {
      if (reference[i].line->family != line->family) continue;
      const curvegap gap = gapto(*line, reference[i], along);
      if (gap.gap <= agreement) matched[i] = true;
      if (!match || gap.gap < match->gap) {
        match = nearestline{i, gap.gap};
        nearestgap = gap;
      }
    }
    const std::string own = prefix + names.lines + "'s " + where(*line);
    if (!match) {
      result.warnings.push_back(warning(own + ": " + names.reference + " has no line of its family",
                                        at(*line, (along.first + along.last) / 2)));
    } else if (match->gap <= agreement) {
      ++result.agreeing;
    } else {
      const referenceline& other = reference[match->index];
      char gap[32];
      std::snprintf(gap, sizeof gap, "%f", match->gap);
      const bool bowed = nearestgap.bowed;
      result.warnings.push_back(warning(
          own + ": " + gap + (bowed ? " px beyond the bow of " : " px from ") + names.reference +
              "'s nearest line, the " + (bowed ? "curved " : "") + where(*other.line),
          nearestgap.farthest));
    }
  }
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (matched[i]) continue;
    const gridline& line = *reference[i].line;
    const extent along = span(line);
    result.warnings.push_back(warning(prefix + names.reference + "'s " + where(line) + ": " +
                                          names.lines + " has no line within " +
                                          std::to_string(static_cast<int>(agreement)) + " px",
                                      at(line, (along.first + along.last) / 2)));
  }
}

// The lines of `lines` with their curves among `curves`: the curve of the same family and
// position.
std::vector<referenceline> withcurves(const std::vector<const gridline*>& lines,
                                      const std::vector<gridcurve>& curves) {
  std::vector<referenceline> paired;
  for (const gridline* line : lines) {
    const gridcurve* own = nullptr;
    for (const gridcurve& curve : curves) {
      if (curve.family == line->family && curve.position == line->position) own = &curve;
    }
    paired.push_back({line, own});
  }
  return paired;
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
                   std::int32_t rows, std::int32_t columns, const sidenames& names,
                   const std::vector<gridcurve>& curves) {
  comparison result;
  const std::size_t lineblocks = blockcount(lines), referenceblocks = blockcount(reference);
  if ((lineblocks == 0) != (referenceblocks == 0)) {
    const double nowhere = std::numeric_limits<double>::quiet_NaN();
    result.warnings.push_back({blockwarning(lineblocks, referenceblocks, names), nowhere, nowhere});
    return result;
  }
  if (lineblocks == 0) {
    matchlines(
        pointers(lines, -1), withcurves(pointers(reference, -1), curves),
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
        own, withcurves(theirs, {}),
        [&](const gridline& line) { return blockextent(line, frame, rows, columns); }, names,
        "block " + std::to_string(block) + ": ", result);
  }
  return result;
}
