#pragma once
// The sums of the lattice fit's least squares: value = a + b * gridrow + c * gridcolumn over the
// chosen centres, for their rows and their columns at once. The faster form gives the same bits
// as the plain one.

#include <cstdint>
#include <vector>

#include "latticefit.h"

namespace gridfit {

// A byte per centre: packed bits cost a shift and a mask on every test.
using marks = std::vector<unsigned char>;

// The normal equations a x = b of one coordinate.
struct normalequations {
  double a[3][3] = {};
  double b[3] = {};
};

// The plain form: every sum adds its terms in double, in the order of the centres; a centre
// enters `rows` when its row is known and `columns` when its column is.
void sumplainly(const std::vector<centre>& centres, const std::vector<std::int32_t>& gridrow,
                const std::vector<std::int32_t>& gridcolumn, const marks& chosen,
                normalequations& rows, normalequations& columns);

// The same sums. The sums of products of cells are whole numbers: while no term and no partial
// sum can pass 2^53 they are exact in double, so they are added in 64-bit integers instead;
// beyond that bound every sum is the plain form's.
void sumlattice(const std::vector<centre>& centres, const std::vector<std::int32_t>& gridrow,
                const std::vector<std::int32_t>& gridcolumn, const marks& chosen,
                normalequations& rows, normalequations& columns);

}  // namespace gridfit
