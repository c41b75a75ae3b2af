/*
 * Turns gap curves into lines of text and back. Reading splits the text into words per line, and
 * each line is parsed into a fresh curve that joins the result only when whole. The first bad line
 * sets the problem and empties the result, so a caller gets either every curve or none.
 */
#include "curvefile.h"

#include "chars.h"

namespace {

constexpr int positiondecimals = 6, pointdecimals = 4;
constexpr std::size_t leastpoints = 2;
constexpr std::size_t headfields = 3;  // family, position, count

// The reason `words` are no curve, or nullptr when they are one, stored in `curve`.
const char* parsecurve(const std::vector<std::string_view>& words, gridcurve& curve) {
  if (words.size() < headfields) return "too few fields";
  if (words[0] == "h") {
    curve.family = linefamily::horizontal;
  } else if (words[0] == "v") {
    curve.family = linefamily::vertical;
  } else {
    return "the family is neither h nor v";
  }
  if (!parsefinite(words[1], curve.position)) return "the position is no finite number";
  const std::string_view count = words[2];
  std::size_t n = 0;
  for (const char c : count) {
    // Once n exceeds the number of words the count cannot match, so stopping there keeps a long
    // run of digits from overflowing n.
    if (c < '0' || c > '9' || n > words.size()) return "the count of points is no whole number";
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (count.empty()) return "the count of points is no whole number";
  if (n < leastpoints) return "fewer than 2 points";
  // Checked before the resize, so that the memory asked for is bounded by the line itself. A count
  // of 3 needs 3 + 2 * 3 = 9 words.
  if (words.size() != headfields + 2 * n) return "not as many points as the count says";
  curve.points.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (!parsefinite(words[headfields + 2 * k], curve.points[k].row) ||
        !parsefinite(words[headfields + 2 * k + 1], curve.points[k].column)) {
      return "a point is no pair of finite numbers";
    }
  }
  return nullptr;
}

}  // namespace

void writegridcurve(textout& out, const gridcurve& curve) {
  out.put(familyletter(curve.family));
  out.put(' ');
  out.putf(curve.position, positiondecimals);
  out.put(' ');
  out.putint(static_cast<std::int64_t>(curve.points.size()));
  for (const curvepoint& p : curve.points) {
    out.put(' ');
    out.putf(p.row, pointdecimals);
    out.put(' ');
    out.putf(p.column, pointdecimals);
  }
  out.put('\n');
}

curvesread readcurves(std::string_view text) {
  curvesread result;
  std::size_t number = 0;
  eachwordline(text, [&](const std::vector<std::string_view>& words) {
    ++number;
    // eachwordline has no early stop, so the lines after the first bad one are passed over here.
    // An empty line still arrives, with no words, and is refused as too short.
    if (!result.problem.empty()) return;
    gridcurve curve;
    if (const char* reason = parsecurve(words, curve)) {
      result.problem = "line " + std::to_string(number) + ": " + reason;
      result.curves.clear();
      return;
    }
    result.curves.push_back(std::move(curve));
  });
  return result;
}
