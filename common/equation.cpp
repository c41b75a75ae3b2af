/*
 * Writes a line equation as three named lines and reads it back by taking one line at a time off
 * the front of the text.
 */
#include "equation.h"

#include "chars.h"

namespace {

constexpr int coefficients = 3;  // x, y, r

}  // namespace

void writeequation(textout& out, const lineequation& line) {
  out.put("x=");
  out.putf(line.x, 6);
  out.put("\ny=");
  out.putf(line.y, 6);
  out.put("\nr=");
  out.putf(line.r, 6);
  out.put('\n');
}

bool readequation(std::string_view text, lineequation& line) {
  const char* names[coefficients] = {"x=", "y=", "r="};
  double* values[coefficients] = {&line.x, &line.y, &line.r};
  for (int i = 0; i < coefficients; ++i) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view row = text.substr(0, end);
    text.remove_prefix(end + 1);
    // Values are stored as they are read, so a failure on a later line leaves the earlier ones
    // changed.
    if (row.substr(0, 2) != names[i] || !parsefinite(row.substr(2), *values[i])) return false;
  }
  return text.empty();
}
