#include "gridfile.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "chars.h"

namespace {

constexpr std::size_t fieldcount = 5;  // family, x, y, r, position
constexpr std::size_t neededfields = 4;  // a skipping reader does without the position

bool parsefinite(std::string_view word, double& v) {
  const std::string s(word);
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(v);
}

bool parsefamily(std::string_view word, linefamily& family) {
  if (word == "h") {
    family = linefamily::horizontal;
  } else if (word == "v") {
    family = linefamily::vertical;
  } else {
    return false;
  }
  return true;
}

// The reason `words` are no grid line, or nullptr when they are one, stored in `line`.
const char* parseline(const std::vector<std::string_view>& words, gridothers others,
                      gridline& line) {
  const std::size_t needed = others == gridothers::skipped ? neededfields : fieldcount;
  if (words.size() < needed) return "too few fields";
  if (others == gridothers::malformed && words.size() > fieldcount) return "too many fields";
  if (!parsefamily(words[0], line.family)) return "the family is neither h nor v";
  double* const numbers[] = {&line.x, &line.y, &line.r};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!parsefinite(words[i + 1], *numbers[i])) return "a coefficient is no finite number";
  }
  if (words.size() < fieldcount || !parsefinite(words[4], line.position)) {
    if (others == gridothers::malformed) return "the position is no finite number";
    line.position = std::numeric_limits<double>::quiet_NaN();
  }
  return nullptr;
}

}  // namespace

void writegridline(textout& out, const gridline& line) {
  out.put(familyletter(line.family));
  for (double v : {line.x, line.y, line.r, line.position}) {
    out.put(' ');
    out.putf(v, 6);
  }
  out.put('\n');
}

gridread readgrid(std::string_view text, gridothers others) {
  gridread result;
  std::size_t number = 0;
  eachwordline(text, [&](const std::vector<std::string_view>& words) {
    ++number;
    if (!result.problem.empty()) return;
    gridline line{};
    if (const char* reason = parseline(words, others, line)) {
      if (others == gridothers::malformed) {
        result.problem = "line " + std::to_string(number) + ": " + reason;
        result.lines.clear();
      }
      return;
    }
    result.lines.push_back(line);
  });
  return result;
}
