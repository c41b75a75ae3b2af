#include "latticesums.h"

#include <algorithm>
#include <cstdlib>

namespace gridfit {

void sumplainly(const std::vector<centre>& centres, const std::vector<std::int32_t>& gridrow,
                const std::vector<std::int32_t>& gridcolumn, const marks& chosen,
                normalequations& rows, normalequations& columns) {
  rows = {};
  columns = {};
  for (std::size_t n = 0; n < centres.size(); ++n) {
    if (!chosen[n]) continue;
    const double x[3] = {1, static_cast<double>(gridrow[n]), static_cast<double>(gridcolumn[n])};
    const centre& c = centres[n];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        const double term = x[r] * x[k];
        if (c.rowknown) rows.a[r][k] += term;
        if (c.columnknown) columns.a[r][k] += term;
      }
      if (c.rowknown) rows.b[r] += x[r] * c.position.row;
      if (c.columnknown) columns.b[r] += x[r] * c.position.column;
    }
  }
}

namespace {

// Below this a whole number and every sum of such terms is exact in double.
constexpr std::uint64_t exactlimit = std::uint64_t{1} << 53;

// The cell sums of one coordinate: the count, the sums of gridrow and gridcolumn, and of their
// products. Unsigned, so that a sum beyond the bound wraps rather than overflows; it is then
// not used.
struct cellsums {
  std::uint64_t count = 0, i = 0, j = 0, ii = 0, ij = 0, jj = 0;
  void add(std::int64_t gi, std::int64_t gj) {
    ++count;
    i += static_cast<std::uint64_t>(gi);
    j += static_cast<std::uint64_t>(gj);
    ii += static_cast<std::uint64_t>(gi * gi);
    ij += static_cast<std::uint64_t>(gi * gj);
    jj += static_cast<std::uint64_t>(gj * gj);
  }
  void into(normalequations& e) const {
    const auto real = [](std::uint64_t sum) {
      return static_cast<double>(static_cast<std::int64_t>(sum));
    };
    e.a[0][0] = real(count);
    e.a[0][1] = e.a[1][0] = real(i);
    e.a[0][2] = e.a[2][0] = real(j);
    e.a[1][1] = real(ii);
    e.a[1][2] = e.a[2][1] = real(ij);
    e.a[2][2] = real(jj);
  }
};

}  // namespace

void sumlattice(const std::vector<centre>& centres, const std::vector<std::int32_t>& gridrow,
                const std::vector<std::int32_t>& gridcolumn, const marks& chosen,
                normalequations& rows, normalequations& columns) {
  rows = {};
  columns = {};
  cellsums rowcells, columncells;
  std::uint64_t largest = 0, count = 0;  // the largest cell coordinate in size
  for (std::size_t n = 0; n < centres.size(); ++n) {
    if (!chosen[n]) continue;
    const std::int64_t gi = gridrow[n], gj = gridcolumn[n];
    largest =
        std::max(largest, static_cast<std::uint64_t>(std::max(std::llabs(gi), std::llabs(gj))));
    ++count;
    const double i = static_cast<double>(gi), j = static_cast<double>(gj);
    const centre& c = centres[n];
    if (c.rowknown) {
      rowcells.add(gi, gj);
      rows.b[0] += c.position.row;  // 1 * row
      rows.b[1] += i * c.position.row;
      rows.b[2] += j * c.position.row;
    }
    if (c.columnknown) {
      columncells.add(gi, gj);
      columns.b[0] += c.position.column;
      columns.b[1] += i * c.position.column;
      columns.b[2] += j * c.position.column;
    }
  }
  // Every term and partial sum is at most count * largest^2 in size.
  const bool exact =
      largest == 0 || (largest < exactlimit / largest && count <= exactlimit / (largest * largest));
  if (!exact) {
    sumplainly(centres, gridrow, gridcolumn, chosen, rows, columns);
    return;
  }
  rowcells.into(rows);
  columncells.into(columns);
}

}  // namespace gridfit
