#include "sidelabel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "grouplist.h"
#include "trainingset.h"

namespace sidelabel {

namespace {

// Scans until a scan converts nothing; a scan that converts some of the fields gives a group
// with 0 in the fields it did not reach.
bool scanall(groupscanner& in, std::vector<group>& groups) {
  for (;;) {
    group g;
    if (in.scan(g) < 1) break;
    groups.push_back(g);
  }
  return in.error() == 0;
}

}  // namespace

std::vector<group> scangroups(std::FILE* in) {
  std::vector<group> groups;
  groupscanner plain(in, groupreals::single, recordscanner::byfscanf{});
  scanall(plain, groups);
  return groups;
}

bool readgroups(std::FILE* in, std::vector<group>& groups) {
  groupscanner fast(in, groupreals::single);
  return scanall(fast, groups);
}

namespace {

bool increasing(const std::vector<float>& p) {
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (!(p[i] > p[i - 1])) return false;
  }
  return true;
}

void putlisted(textout& out, std::string_view tag, const segment& l) {
  out.put(tag);
  out.putf(static_cast<double>(l.y0), 6);
  out.put(' ');
  out.putf(static_cast<double>(l.x0), 6);
  out.put(" - ");
  out.putf(static_cast<double>(l.y1), 6);
  out.put(' ');
  out.putf(static_cast<double>(l.x1), 6);
  out.put('\n');
}

// The data line of every group, "+1 1:<centrecol> 2:<centrerow>\n", one after another, with the
// sign of each line set to the group's side of the current segment; a block is the text written
// in the runs between the groups level with its segment. Within a family the positions strictly
// increase, so a group's line turns from +1 to -1 only once: the signs are turned as the position
// passes the groups in the order of their coordinates, and a block costs little more than its copy.
class grouplines {
 public:
  explicit grouplines(const std::vector<group>& groups) {
    starts_.reserve(groups.size() + 1);
    for (const group& g : groups) {
      starts_.push_back(text_.size());
      appendpoint(text_, {pointlabel::plus, g.centrecol, g.centrerow});
    }
    starts_.push_back(text_.size());
  }

  // Starts a family whose segments compare their positions with `coordinates`, one per group:
  // every line back to +1.
  void start(const std::vector<float>& coordinates) {
    coordinates_ = &coordinates;
    order_.resize(coordinates.size());
    for (std::size_t g = 0; g < order_.size(); ++g) order_[g] = g;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return coordinates[a] < coordinates[b]; });
    for (std::size_t g = 0; g < order_.size(); ++g) text_[starts_[g]] = labelsign(pointlabel::plus);
    below_ = 0;
  }

  // Writes, in group order, the line of every group whose coordinate c lies strictly on either
  // side of `position`: -1 when position > c, +1 when c > position. `position` must be greater
  // than the one before it in the family.
  void write(textout& out, float position) {
    const std::vector<float>& c = *coordinates_;
    for (; below_ < order_.size() && position > c[order_[below_]]; ++below_) {
      text_[starts_[order_[below_]]] = labelsign(pointlabel::minus);
    }
    level_.clear();
    for (std::size_t k = below_; k < order_.size() && !(c[order_[k]] > position); ++k) {
      level_.push_back(order_[k]);
    }
    std::sort(level_.begin(), level_.end());
    std::size_t from = 0;
    for (std::size_t g : level_) {
      putlines(out, from, g);
      from = g + 1;
    }
    putlines(out, from, order_.size());
  }

 private:
  // The lines of the groups from `first` up to, not including, `last`.
  void putlines(textout& out, std::size_t first, std::size_t last) {
    out.put(std::string_view(text_).substr(starts_[first], starts_[last] - starts_[first]));
  }

  std::string text_;
  std::vector<std::size_t> starts_;  // where each group's line starts, then the end of the last
  const std::vector<float>* coordinates_ = nullptr;
  std::vector<std::size_t> order_;  // the groups by coordinate
  std::size_t below_ = 0;           // how many of order_ already read -1
  std::vector<std::size_t> level_;  // the groups left out of the current block
};

// (a + b) * 0.5, the sum and the product in single precision.
float midline(float a, float b) {
  const float sum = a + b;
  return sum * 0.5f;
}

// The blocks of one family at `own` positions. `coordinates` holds each group's coordinate
// across the family (rows for horizontal segments, columns for vertical ones) and `other` the
// positions of the other family, whose first and last give the ends of the midlines. `across`
// is true for the vertical family, whose midline value is a column.
void writefamily(textout& out, grouplines& lines, const std::vector<float>& coordinates,
                 const std::vector<float>& own, const std::vector<float>& other, bool across) {
  lines.start(coordinates);
  for (std::size_t i = 0; i < own.size(); ++i) {
    lines.write(out, own[i]);
    for (const trainingpoint& p : midlinepoints(own, i, other, across)) writepoint(out, p);
    writeseparator(out);
  }
}

}  // namespace

std::vector<float> positions(const segmentfamilies& f, bool horizontal) {
  const std::vector<segment>& family = horizontal ? f.horizontal : f.vertical;
  std::vector<float> p;
  p.reserve(family.size());
  for (const segment& s : family) p.push_back(horizontal ? s.y0 : s.x0);
  return p;
}

std::optional<pointlabel> sideof(float position, float c) {
  if (position > c) return pointlabel::minus;
  if (c > position) return pointlabel::plus;
  return std::nullopt;
}

std::vector<trainingpoint> midlinepoints(const std::vector<float>& own, std::size_t i,
                                         const std::vector<float>& other, bool across) {
  std::vector<trainingpoint> points;
  if (other.empty()) return points;
  const std::int32_t first = nearest(other.front());
  const std::int32_t last = nearest(other.back());
  auto midpoints = [&](pointlabel label, float a, float b) {
    const std::int32_t m = nearest(midline(a, b));
    if (across) {
      points.push_back({label, m, first});
      points.push_back({label, m, last});
    } else {
      points.push_back({label, first, m});
      points.push_back({label, last, m});
    }
  };
  if (i > 0) midpoints(pointlabel::minus, own[i - 1], own[i]);
  if (i + 1 < own.size()) midpoints(pointlabel::plus, own[i], own[i + 1]);
  return points;
}

bool sorted(const segmentfamilies& f) {
  return increasing(positions(f, true)) && increasing(positions(f, false));
}

bool hasmidlineends(const segmentfamilies& f) {
  return !(f.horizontal.size() >= 2 && f.vertical.empty()) &&
         !(f.vertical.size() >= 2 && f.horizontal.empty());
}

std::int32_t nearest(float v) {
  const double n = std::floor(static_cast<double>(v) + 0.5);
  if (std::isnan(n)) return 0;
  if (n >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (n <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(n);
}

void writelisting(textout& out, const segmentfamilies& f) {
  for (const segment& l : f.horizontal) putlisted(out, "H - ", l);
  for (const segment& l : f.vertical) putlisted(out, "V - ", l);
}

void writeblocks(textout& out, const std::vector<group>& groups, const segmentfamilies& f) {
  std::vector<float> rows, columns;
  rows.reserve(groups.size());
  columns.reserve(groups.size());
  for (const group& g : groups) {
    rows.push_back(static_cast<float>(g.centrerow));
    columns.push_back(static_cast<float>(g.centrecol));
  }
  const std::vector<float> ys = positions(f, true);
  const std::vector<float> xs = positions(f, false);
  grouplines lines(groups);
  writefamily(out, lines, rows, ys, xs, false);
  writefamily(out, lines, columns, xs, ys, true);
}

}  // namespace sidelabel
