/*
 * Derives one window per segment from the gaps between neighbouring positions, then filters the
 * stream against them line by line. A line finds its window only through the number of separators
 * passed so far, so the windows must stand in block order. Text is carried over between reads only
 * when a chunk ends inside a line.
 */
#include "settrim.h"

#include <cmath>
#include <limits>
#include <string>

#include "trainingset.h"

namespace settrim {

namespace {

// The windows of one family: position i's reach is marginperiods times the smaller gap to its
// neighbours.
void addfamily(const std::vector<segment>& family, bool byrow, std::vector<window>& out) {
  auto position = [&](std::size_t i) {
    return static_cast<double>(byrow ? family[i].y0 : family[i].x0);
  };
  for (std::size_t i = 0; i < family.size(); ++i) {
    // Positions 10, 20 and 26 give gaps 10, 6 and 6, so reaches 15, 9 and 9. Positions must
    // increase: a negative gap gives a reach that no distance meets.
    double gap = std::numeric_limits<double>::infinity();
    if (i > 0) gap = std::fmin(gap, position(i) - position(i - 1));
    if (i + 1 < family.size()) gap = std::fmin(gap, position(i + 1) - position(i));
    out.push_back({byrow, position(i), marginperiods * gap});
  }
}

}  // namespace

std::vector<window> windows(const segmentfamilies& f) {
  std::vector<window> out;
  addfamily(f.horizontal, true, out);
  addfamily(f.vertical, false, out);
  return out;
}

bool keeps(const trainingpoint& p, const window& w) {
  const double feature = static_cast<double>(w.byrow ? p.row : p.column);
  return std::fabs(feature - w.position) <= w.reach;
}

bool keeps(std::string_view text, const window& w) {
  trainingpoint p{};
  return !readpoint(text, p) || keeps(p, w);
}

bool trim(std::FILE* in, const std::vector<window>& blocks, textout& out, std::size_t chunk) {
  std::size_t block = 0;
  // One line, its line feed included when it has one.
  auto copy = [&](std::string_view line) {
    // back() needs a non-empty line: a complete one holds at least its line feed, and the leftover
    // is tested before its copy.
    std::string_view text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    if (isseparator(text)) {
      ++block;
      out.put(line);
    } else if (block >= blocks.size() || keeps(text, blocks[block])) {
      out.put(line);
    }
  };
  std::vector<char> buffer(chunk);
  std::string pending;  // the start of a line that the last piece cut
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    std::string_view piece(buffer.data(), got);
    std::size_t end;
    while ((end = piece.find('\n')) != std::string_view::npos) {
      std::string_view line = piece.substr(0, end + 1);
      if (pending.empty()) {
        copy(line);
      } else {
        pending.append(line);
        copy(pending);
        // Cleared only after the copy, which reads a view of this same string.
        pending.clear();
      }
      piece.remove_prefix(end + 1);
    }
    pending.append(piece);
  }
  if (!pending.empty()) copy(pending);
  // fread gives 0 at the end and on failure alike, so the error flag decides.
  return !std::ferror(in);
}

}  // namespace settrim
