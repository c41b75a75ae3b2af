#include "setbands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "grouplist.h"
#include "trainingset.h"

namespace setbands {

bool splittable(const std::vector<segment>& segments, const segmentfamilies& f) {
  return f.horizontal.size() + f.vertical.size() == segments.size() && f.horizontal.size() >= 2 &&
         f.vertical.size() >= 2 && sidelabel::sorted(f);
}

std::size_t bandsize(std::size_t segments, unsigned parallel) {
  const std::size_t bandcount = bandsperprocess * std::max(parallel, 1u);
  return std::clamp((segments + bandcount - 1) / bandcount, leastband, mostband);
}

std::vector<band> bands(const segmentfamilies& f, std::size_t size) {
  std::vector<band> out;
  for (bool horizontal : {true, false}) {
    const std::size_t n = horizontal ? f.horizontal.size() : f.vertical.size();
    for (std::size_t first = 0; first < n; first += size) {
      out.push_back({horizontal, first, std::min(size, n - first)});
    }
  }
  return out;
}

std::size_t firstblock(const segmentfamilies& f, const band& b) {
  return b.horizontal ? b.first : f.horizontal.size() + b.first;
}

namespace {

double centreof(const group& g, bool byrow) {
  return byrow ? g.centrerow : g.centrecol;
}

}  // namespace

grouporder ordergroups(const std::vector<group>& groups) {
  grouporder order;
  for (bool byrow : {true, false}) {
    std::vector<std::size_t>& index = byrow ? order.byrow : order.bycolumn;
    index.resize(groups.size());
    std::iota(index.begin(), index.end(), std::size_t{0});
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
      return centreof(groups[a], byrow) < centreof(groups[b], byrow);
    });
  }
  return order;
}

bandinput bandinputs(const segmentfamilies& f, const std::vector<group>& groups,
                     const grouporder& order, const std::vector<settrim::window>& windows,
                     const band& b) {
  const std::vector<segment>& own = b.horizontal ? f.horizontal : f.vertical;
  const std::vector<segment>& other = b.horizontal ? f.vertical : f.horizontal;
  const std::size_t from = b.first > 0 ? b.first - 1 : 0;
  const std::size_t to = std::min(b.first + b.count + 1, own.size());
  std::vector<segment> neighbours(own.begin() + static_cast<std::ptrdiff_t>(from),
                                  own.begin() + static_cast<std::ptrdiff_t>(to));
  const std::vector<segment> ends = {other.front(), other.back()};

  bandinput in;
  in.skipped = (b.first - from) + (b.horizontal ? 0 : ends.size());
  const std::vector<segment>& horizontal = b.horizontal ? neighbours : ends;
  const std::vector<segment>& vertical = b.horizontal ? ends : neighbours;
  in.segments = horizontal;
  in.segments.insert(in.segments.end(), vertical.begin(), vertical.end());

  // The rows (or columns) that the band's windows reach; a reach or position that is not
  // finite reaches everything.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  const std::size_t block = firstblock(f, b);
  for (std::size_t i = block; i < block + b.count; ++i) {
    const settrim::window& w = windows[i];
    if (!std::isfinite(w.position) || !std::isfinite(w.reach)) {
      low = -std::numeric_limits<double>::infinity();
      high = std::numeric_limits<double>::infinity();
      break;
    }
    low = std::min(low, w.position - w.reach - safetypixels);
    high = std::max(high, w.position + w.reach + safetypixels);
  }
  // The centres from low to high are a run of the ordered groups, put back in list order.
  const std::vector<std::size_t>& ordered = b.horizontal ? order.byrow : order.bycolumn;
  auto centre = [&](std::size_t i) { return centreof(groups[i], b.horizontal); };
  const auto first = std::partition_point(ordered.begin(), ordered.end(),
                                          [&](std::size_t i) { return !(centre(i) >= low); });
  const auto last =
      std::partition_point(first, ordered.end(), [&](std::size_t i) { return centre(i) <= high; });
  std::vector<std::size_t> reached(first, last);
  std::sort(reached.begin(), reached.end());
  in.groups.reserve(reached.size());
  for (std::size_t i : reached) in.groups.push_back(groups[i]);
  return in;
}

void writegroups(textout& out, const std::vector<group>& groups) {
  for (const group& g : groups) {
    writegroup(out, {0, g.minrow, g.mincol, g.maxrow, g.maxcol, g.centrerow, g.centrecol, 0, 0});
  }
}

bool copyownblocks(std::string_view stream, std::size_t skipped, std::size_t count,
                   const settrim::window* windows, textout& out) {
  std::size_t block = 0;
  while (!stream.empty() && block < skipped + count) {
    const std::size_t end = std::min(stream.find('\n'), stream.size() - 1);
    const std::string_view line = stream.substr(0, end + 1);
    stream.remove_prefix(end + 1);
    const std::string_view text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    const bool own = block >= skipped;
    if (isseparator(text)) {
      if (own) out.put(line);
      ++block;
    } else if (own && settrim::keeps(text, windows[block - skipped])) {
      out.put(line);
    }
  }
  return block == skipped + count;
}

std::string messages(std::string_view said, std::string_view name) {
  std::string passed;
  while (!said.empty()) {
    const std::size_t end = std::min(said.find('\n'), said.size());
    const std::string_view line = said.substr(0, end);
    said.remove_prefix(std::min(end + 1, said.size()));
    if (line.size() > name.size() + 1 && line.substr(0, name.size()) == name &&
        line.substr(name.size(), 2) == ": ") {
      passed.append(line);
      passed.push_back('\n');
    }
  }
  return passed;
}

std::vector<std::size_t> inorder::ended(std::size_t k) {
  ended_[k] = true;
  std::vector<std::size_t> ready;
  while (next_ < ended_.size() && ended_[next_]) ready.push_back(next_++);
  return ready;
}

}  // namespace setbands
