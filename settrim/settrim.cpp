#include "settrim.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace settrim {

namespace {

// The windows of one family: position i's reach is marginperiods times the smaller gap to its
// neighbours.
void addfamily(const std::vector<sidelabel::line>& family, bool byrow, std::vector<window>& out) {
  auto position = [&](std::size_t i) {
    return static_cast<double>(byrow ? family[i].y0 : family[i].x0);
  };
  for (std::size_t i = 0; i < family.size(); ++i) {
    double gap = std::numeric_limits<double>::infinity();
    if (i > 0) gap = std::fmin(gap, position(i) - position(i - 1));
    if (i + 1 < family.size()) gap = std::fmin(gap, position(i + 1) - position(i));
    out.push_back({byrow, position(i), marginperiods * gap});
  }
}

// Reads a decimal integer at `p`, moving past it; false when there is none.
bool readint(std::string_view text, std::size_t& p, long& value) {
  std::size_t start = p;
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
  std::size_t digits = p;
  value = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - digits < 10) {
    value = value * 10 + (text[p] - '0');
    ++p;
  }
  if (p == digits) return false;
  if (text[start] == '-') value = -value;
  return true;
}

bool expect(std::string_view text, std::size_t& p, std::string_view word) {
  if (text.substr(p, word.size()) != word) return false;
  p += word.size();
  return true;
}

}  // namespace

std::vector<window> windows(const sidelabel::families& f) {
  std::vector<window> out;
  addfamily(f.horizontal, true, out);
  addfamily(f.vertical, false, out);
  return out;
}

bool keeps(std::string_view text, const window& w) {
  std::size_t p = 0;
  long label = 0, column = 0, row = 0;
  if (!readint(text, p, label) || !expect(text, p, " 1:") || !readint(text, p, column) ||
      !expect(text, p, " 2:") || !readint(text, p, row) || p != text.size()) {
    return true;
  }
  double feature = static_cast<double>(w.byrow ? row : column);
  return std::fabs(feature - w.position) <= w.reach;
}

bool trim(std::FILE* in, const std::vector<window>& blocks, textout& out) {
  char* raw = nullptr;
  std::size_t capacity = 0;
  std::size_t block = 0;
  ssize_t length;
  while ((length = ::getline(&raw, &capacity, in)) > 0) {
    std::string_view line(raw, static_cast<std::size_t>(length));
    std::string_view text = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    if (text.substr(0, 4) == "----") {
      ++block;
      out.put(line);
    } else if (block >= blocks.size() || keeps(text, blocks[block])) {
      out.put(line);
    }
  }
  std::free(raw);
  return !std::ferror(in);
}

}  // namespace settrim
