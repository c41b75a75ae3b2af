#include "gridwarp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

#include "chars.h"

namespace gridwarp {

namespace {

bool parsefinite(std::string_view word, double& value) {
  std::string text(word);
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && !iswhite(text[0]) && end == text.c_str() + text.size() &&
         std::isfinite(value);
}

// The row of an h line at `column`, or the column of a v line at `row`.
double crossing(const gridline& line, double across) {
  return line.family == linefamily::horizontal ? -(line.x * across + line.r) / line.y
                                               : -(line.y * across + line.r) / line.x;
}

// The larger gap between two lines of one family at the two ends of the image.
double endgap(const gridline& a, const gridline& b, double last) {
  double first = std::fabs(crossing(a, 0) - crossing(b, 0));
  double second = std::fabs(crossing(a, last) - crossing(b, last));
  double gap = std::max(first, second);
  return std::isnan(gap) ? std::numeric_limits<double>::infinity() : gap;
}

std::string describe(const gridline& line) {
  char text[128];
  std::snprintf(text, sizeof text, "%c line at %s %f", familyletter(line.family),
                line.family == linefamily::horizontal ? "row" : "column", line.position);
  return text;
}

}  // namespace

sizelimits limitsfrom(double mean, double deviation) {
  double margin = std::max(sizedeviations * deviation, leastsizemargin);
  return {std::max(mean - margin, 0.0), mean + margin};
}

bool parsesizereport(std::string_view report, double& mean, double& deviation) {
  std::size_t end = report.find('\n');
  bool parsed = false;
  eachwordline(report.substr(0, end), [&](const std::vector<std::string_view>& words) {
    parsed = words.size() == 2 && parsefinite(words[0], mean) && parsefinite(words[1], deviation);
  });
  return parsed;
}

bool parseequation(std::string_view text, lineequation& line) {
  const char* names[] = {"x=", "y=", "r="};
  double* values[] = {&line.x, &line.y, &line.r};
  for (int i = 0; i < 3; ++i) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view row = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (row.substr(0, 2) != names[i] || !parsefinite(row.substr(2), *values[i])) return false;
  }
  return text.empty();
}

std::optional<gridline> placeline(linefamily family, const lineequation& line, std::int32_t rows,
                                  std::int32_t columns) {
  gridline placed{family, line.x, line.y, line.r, 0};
  bool horizontal = family == linefamily::horizontal;
  if ((horizontal ? line.y : line.x) == 0) return std::nullopt;
  placed.position = crossing(placed, horizontal ? (columns - 1) / 2.0 : (rows - 1) / 2.0);
  if (!std::isfinite(placed.position)) return std::nullopt;
  return placed;
}

std::optional<gridline> lineinscan(const gridline& inframe, const normalframe& frame,
                                   std::int32_t scanrows, std::int32_t scancolumns) {
  lineequation line = linebefore(frame.fromscan, {inframe.x, inframe.y, inframe.r});
  double own = inframe.family == linefamily::horizontal ? line.y : line.x;
  if (own == 0) return std::nullopt;
  return placeline(inframe.family, {line.x / own, line.y / own, line.r / own}, scanrows,
                   scancolumns);
}

namespace {

// The number of blocks the lines belong to; 0 for the lines of one grid.
std::size_t blockcount(const std::vector<gridline>& lines) {
  std::set<std::int32_t> blocks;
  for (const gridline& line : lines) {
    if (line.block >= 0) blocks.insert(line.block);
  }
  return blocks.size();
}

// The point of `line` at column `across` (an h line) or row `across` (a v line).
pixelpoint pointat(const gridline& line, double across) {
  const double at = crossing(line, across);
  return line.family == linefamily::horizontal ? pixelpoint{at, across} : pixelpoint{across, at};
}

}  // namespace

comparison compare(const std::vector<gridline>& lines, const std::vector<gridline>& reference,
                   std::int32_t rows, std::int32_t columns) {
  comparison result;
  const std::size_t blocks = std::max(blockcount(lines), blockcount(reference));
  if (blocks > 0) {
    result.warnings.push_back("the grid is in " + std::to_string(blocks) +
                              " blocks, the chain's lines are of the whole scan: not compared "
                              "line by line");
    result.places.push_back({std::nan(""), std::nan("")});
    return result;
  }
  std::vector<bool> matched(reference.size(), false);
  auto lastacross = [&](const gridline& line) {
    return line.family == linefamily::horizontal ? columns - 1.0 : rows - 1.0;
  };
  for (const gridline& line : lines) {
    const gridline* nearest = nullptr;
    double gap = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < reference.size(); ++i) {
      if (reference[i].family != line.family) continue;
      double g = endgap(line, reference[i], lastacross(line));
      if (g <= agreement) matched[i] = true;
      if (!nearest || g < gap) nearest = &reference[i], gap = g;
    }
    const double last = lastacross(line);
    if (!nearest) {
      result.warnings.push_back(describe(line) + ": no reference line of its family");
      result.places.push_back(pointat(line, last / 2));
    } else if (gap <= agreement) {
      ++result.agreeing;
    } else {
      char text[160];
      std::snprintf(text, sizeof text, ": %f px from the nearest reference line, the ", gap);
      result.warnings.push_back(describe(line) + text + describe(*nearest));
      const bool atfirst = std::fabs(crossing(line, 0) - crossing(*nearest, 0)) >=
                           std::fabs(crossing(line, last) - crossing(*nearest, last));
      result.places.push_back(pointat(line, atfirst ? 0 : last));
    }
  }
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (!matched[i]) {
      result.warnings.push_back("reference " + describe(reference[i]) + ": no line within " +
                                std::to_string(static_cast<int>(agreement)) + " px");
      result.places.push_back(pointat(reference[i], lastacross(reference[i]) / 2));
    }
  }
  return result;
}

}  // namespace gridwarp
