/*
 * Turns grid lines into text and back. To read, readgridfile fetches the text and passes it to
 * readgrid, which has parseline judge the words of each line and keeps the lines it accepts. The
 * gridothers mode decides what a rejected line does: under malformed the first one empties the
 * result and sets the problem, under skipped it is dropped and the problem stays empty.
 */
#include "gridfile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "chars.h"
#include "textfile.h"

namespace {

constexpr std::size_t fieldcount = 5;    // family, x, y, r, position
constexpr std::size_t blockfields = 6;   // and the block
constexpr std::size_t neededfields = 4;  // a skipping reader does without the position

// A block number: decimal digits alone, up to the largest int32.
bool parseblock(std::string_view word, std::int32_t& block) {
  // Ten digits hold the largest int32, and the limit keeps v far inside 64 bits, so the loop
  // cannot overflow. 2147483648 also has ten digits and is refused by the range check after the
  // loop.
  if (word.empty() || word.size() > 10) return false;
  std::int64_t v = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX) return false;
  block = static_cast<std::int32_t>(v);
  return true;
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
  if (others == gridothers::malformed && words.size() > blockfields) return "too many fields";
  // From here on the fields are stored as they are parsed, so a rejected line may be half filled;
  // the caller must drop it.
  if (!parsefamily(words[0], line.family)) return "the family is neither h nor v";
  double* const numbers[] = {&line.x, &line.y, &line.r};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!parsefinite(words[i + 1], *numbers[i])) return "a coefficient is no finite number";
  }
  // Under malformed five words are already certain, so only an unreadable number leads in here.
  // Under skipped "h 0 1 -5" is kept, with NaN as its position.
  if (words.size() < fieldcount || !parsefinite(words[4], line.position)) {
    if (others == gridothers::malformed) return "the position is no finite number";
    line.position = std::numeric_limits<double>::quiet_NaN();
  }
  if (words.size() >= blockfields && !parseblock(words[5], line.block)) {
    if (others == gridothers::malformed) return "the block is no whole number";
    line.block = -1;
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
  // Block 0 is a real block and is written; only a negative number leaves the sixth field out.
  if (line.block >= 0) {
    out.put(' ');
    out.putint(line.block);
  }
  out.put('\n');
}

gridread readgrid(std::string_view text, gridothers others) {
  gridread result;
  std::size_t number = 0;
  eachwordline(text, [&](const std::vector<std::string_view>& words) {
    ++number;
    // The callback has no way to end the walk over the lines, so after the first problem the
    // remaining ones are passed over here.
    if (!result.problem.empty()) return;
    gridline line{};
    const char* reason = parseline(words, others, line);
    // The first line kept settles whether the file has blocks. Comparing with it alone is enough,
    // since each line kept after it has passed the same test.
    if (!reason && others == gridothers::malformed && !result.lines.empty() &&
        (line.block >= 0) != (result.lines.front().block >= 0)) {
      reason = "some lines have a block and some not";
    }
    if (reason) {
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

bool readgridfile(const char* path, gridothers others, std::vector<gridline>& lines,
                  std::string& why) {
  std::string text;
  if (!readtextfile(path, text, why)) return false;
  gridread read = readgrid(text, others);
  if (!read.problem.empty()) {
    why = std::string(path) + ": " + read.problem;
    return false;
  }
  // Reached only on success, so the caller's lines keep their old content when reading fails.
  lines = std::move(read.lines);
  return true;
}
