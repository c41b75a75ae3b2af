/*
 * Builds the trimmed training-set stream directly, one block per line, the horizontal family first
 * and the vertical one after it. The group indexes are ordered once along each axis, so each line
 * finds its nearby groups by binary search instead of a pass over the whole list. That search only
 * preselects; the window test on each point decides what is written. The text filter at the end is
 * independent of this path.
 */
#include "setbands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>

#include "trainingset.h"

namespace setbands {

// The sizes add up only when no line was left out of both families.
bool buildable(const std::vector<segment>& segments, const segmentfamilies& f) {
  return f.horizontal.size() + f.vertical.size() == segments.size() && f.horizontal.size() >= 2 &&
         f.vertical.size() >= 2 && sidelabel::sorted(f);
}

namespace {

std::int32_t centreof(const group& g, bool byrow) {
  return byrow ? g.centrerow : g.centrecol;
}

}  // namespace

namespace {

// The indexes of the groups by their centre rows (or columns), ties in list order: counted into
// place when the centres span few values beside the groups, as they do on a scan, else sorted.
std::vector<std::size_t> byorderof(const std::vector<group>& groups, bool byrow) {
  std::vector<std::size_t> index(groups.size());
  if (groups.empty()) return index;
  // Held in 64 bits because the difference of two 32-bit centres can overflow 32 bits.
  std::int64_t least = centreof(groups.front(), byrow), most = least;
  for (const group& g : groups) {
    least = std::min<std::int64_t>(least, centreof(g, byrow));
    most = std::max<std::int64_t>(most, centreof(g, byrow));
  }
  const auto span = static_cast<std::size_t>(most - least) + 1;
  if (span > countedspan + groups.size()) {
    std::iota(index.begin(), index.end(), std::size_t{0});
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
      return centreof(groups[a], byrow) < centreof(groups[b], byrow);
    });
    return index;
  }
  // Where each centre's run begins, then the groups put there in list order.
  std::vector<std::size_t> start(span + 1, 0);
  // Counting one slot late makes the running sum turn start[v] into the number of groups with
  // smaller centres. Centres 5, 3, 5 give 0, 1, 0, 2, then 0, 1, 1, 3, and the index comes out as
  // 1, 0, 2.
  for (const group& g : groups) ++start[static_cast<std::size_t>(centreof(g, byrow) - least) + 1];
  for (std::size_t v = 1; v <= span; ++v) start[v] += start[v - 1];
  for (std::size_t k = 0; k < groups.size(); ++k) {
    index[start[static_cast<std::size_t>(centreof(groups[k], byrow) - least)]++] = k;
  }
  return index;
}

}  // namespace

grouporder ordergroups(const std::vector<group>& groups) {
  return {byorderof(groups, true), byorderof(groups, false)};
}

std::vector<std::size_t> reachedgroups(const std::vector<group>& groups, const grouporder& order,
                                       const settrim::window& w) {
  std::vector<std::size_t> reached;
  // A NaN bound would fail both comparisons below and select no group, so every group is passed on
  // instead.
  if (!std::isfinite(w.position) || !std::isfinite(w.reach)) {
    reached.resize(groups.size());
    std::iota(reached.begin(), reached.end(), std::size_t{0});
    return reached;
  }
  const double low = w.position - w.reach - safetypixels;
  const double high = w.position + w.reach + safetypixels;
  // The centres from low to high are a run of the ordered groups, put back in list order.
  const std::vector<std::size_t>& ordered = w.byrow ? order.byrow : order.bycolumn;
  auto centre = [&](std::size_t i) { return static_cast<double>(centreof(groups[i], w.byrow)); };
  const auto first = std::partition_point(ordered.begin(), ordered.end(),
                                          [&](std::size_t i) { return centre(i) < low; });
  // Searching from first keeps the range valid, merely empty, even if high lies below low.
  const auto last =
      std::partition_point(first, ordered.end(), [&](std::size_t i) { return centre(i) <= high; });
  reached.assign(first, last);
  std::sort(reached.begin(), reached.end());
  return reached;
}

// Needs one window per line, in the order the blocks are written; windows is indexed without a
// bounds check.
void writetrimmed(textout& out, const std::vector<group>& groups, const segmentfamilies& f,
                  const std::vector<settrim::window>& windows) {
  const grouporder order = ordergroups(groups);
  const std::vector<float> rows = sidelabel::positions(f, true);
  const std::vector<float> columns = sidelabel::positions(f, false);
  // Runs on across both families while i restarts: after 3 horizontal lines, the first vertical
  // line takes windows[3].
  std::size_t block = 0;
  for (const bool horizontal : {true, false}) {
    const std::vector<float>& own = horizontal ? rows : columns;
    const std::vector<float>& other = horizontal ? columns : rows;
    for (std::size_t i = 0; i < own.size(); ++i, ++block) {
      const settrim::window& w = windows[block];
      // The builder compares a group's centre with the segment in single precision.
      for (const std::size_t k : reachedgroups(groups, order, w)) {
        const group& g = groups[k];
        const std::optional<pointlabel> side =
            sidelabel::sideof(own[i], static_cast<float>(centreof(g, horizontal)));
        if (!side) continue;
        const trainingpoint p{*side, g.centrecol, g.centrerow};
        if (settrim::keeps(p, w)) writepoint(out, p);
      }
      for (const trainingpoint& p : sidelabel::midlinepoints(own, i, other, !horizontal)) {
        if (settrim::keeps(p, w)) writepoint(out, p);
      }
      // Written even when no point was kept, so blocks still match lines one to one.
      writeseparator(out);
    }
  }
}

// Keeps the lines that start with the name, a colon and a space, and drops the rest. A last line
// without a line feed gains one.
std::string messages(std::string_view said, std::string_view name) {
  std::string passed;
  while (!said.empty()) {
    const std::size_t end = std::min(said.find('\n'), said.size());
    const std::string_view line = said.substr(0, end);
    // The cap matters on an unterminated last line, where end + 1 would pass the end of the text.
    said.remove_prefix(std::min(end + 1, said.size()));
    if (line.size() > name.size() + 1 && line.substr(0, name.size()) == name &&
        line.substr(name.size(), 2) == ": ") {
      passed.append(line);
      passed.push_back('\n');
    }
  }
  return passed;
}

}  // namespace setbands
