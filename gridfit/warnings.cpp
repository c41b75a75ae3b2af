/*
 * Turns a grid's spot table into advice for the user when too many cells are empty or the empty
 * ones follow a pattern. One pass sorts the records into filled and empty cells. The share of
 * empty cells then decides which checks run, and the parity of their row and column numbers tells
 * the patterns apart.
 */
#include "warnings.h"

#include <cstdint>
#include <set>
#include <utility>

namespace gridfit {

namespace {

constexpr double emptyshare = 1.0 / 3;
// A pattern counts when this share of the empty cells follows it and the empty cells are
// at least this share of the cells.
constexpr double patternshare = 0.9, patternleast = 0.25;

// Whether `share` of the empty cells have the same parity of f(cell).
template <typename F>
bool sameparity(const std::vector<std::pair<std::int32_t, std::int32_t>>& empty, F f) {
  // Either parity may dominate: with 20 empty cells, 19 odd or 19 even pass, while 15 against 5
  // fails.
  std::size_t odd = 0;
  for (const auto& cell : empty) odd += (f(cell) & 1) != 0;
  const double n = static_cast<double>(empty.size());
  return static_cast<double>(odd) >= patternshare * n ||
         static_cast<double>(empty.size() - odd) >= patternshare * n;
}

}  // namespace

std::vector<std::string> cellwarnings(const std::vector<spotrecord>& table, std::int32_t rowcount,
                                      std::int32_t columncount) {
  // A set, so that several spots recorded in one cell count as one filled cell; empty cells are
  // counted once per record.
  std::set<std::pair<std::int32_t, std::int32_t>> filled;
  std::vector<std::pair<std::int32_t, std::int32_t>> empty;
  for (const spotrecord& r : table) {
    if (r.gridrow < 0 || r.gridrow >= rowcount || r.gridcol < 0 || r.gridcol >= columncount) {
      continue;
    }
    // Records of any other status count as neither filled nor empty.
    if (r.status == spotstatus::missing) {
      empty.emplace_back(r.gridrow, r.gridcol);
    } else if (r.status == spotstatus::used || r.status == spotstatus::border) {
      filled.emplace(r.gridrow, r.gridcol);
    }
  }
  std::vector<std::string> warnings;
  const std::size_t cells = filled.size() + empty.size();
  // Must precede the division, which would be 0 / 0 without cells, and the parity tests, which an
  // empty list would pass.
  if (empty.empty()) return warnings;
  const double share = static_cast<double>(empty.size()) / static_cast<double>(cells);
  if (share > emptyshare) {
    warnings.push_back(std::to_string(empty.size()) + " of " + std::to_string(cells) +
                       " cells are empty, more than a third: the spots may be too faint for "
                       "the mask (try --threshold, or --invert for dark spots) or the lattice "
                       "wrong");
  }
  // Alternate rows empty in a 10 x 10 grid give a share of 0.5, so both the warning above and a
  // pattern's can appear.
  if (share < patternleast) return warnings;
  using cell = std::pair<std::int32_t, std::int32_t>;
  // At most one pattern is reported, the first that matches: cells empty only at even rows and
  // even columns pass all three tests and count as a checkerboard.
  if (sameparity(empty, [](const cell& c) { return c.first + c.second; })) {
    warnings.push_back(
        "the empty cells form a checkerboard: the spots may lie on a lattice "
        "turned by 45 degrees from the one found");
  } else if (sameparity(empty, [](const cell& c) { return c.first; })) {
    warnings.push_back("every other spot row is empty: the row period may be twice the one found");
  } else if (sameparity(empty, [](const cell& c) { return c.second; })) {
    warnings.push_back(
        "every other spot column is empty: the column period may be twice the one found");
  }
  return warnings;
}

}  // namespace gridfit
