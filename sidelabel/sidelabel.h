#pragma once
// Training sets from the groups and the rough grid: for every segment of the grid, the group
// centres strictly on either side of it labelled -1 and +1, then the points on the midlines to
// its neighbours, as LIBSVM data lines ("+1 1:<column> 2:<row>"), each block ended by "----".

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "grouplist.h"
#include "linelist.h"
#include "textout.h"
#include "trainingset.h"

namespace sidelabel {

// Reads `in` to its end as repeated scans of "%d %d %d %d %d %d %d %f %f" would, until a scan
// converts nothing; a record may span text lines. A scan that converts some of its values still
// gives a group; the fields it did not reach are 0. Appends the groups to `groups` and returns
// false when reading failed.
bool readgroups(std::FILE* in, std::vector<group>& groups);

// The same groups by the scan alone, the reference for readgroups.
std::vector<group> scangroups(std::FILE* in);

// Whether the positions of each family strictly increase.
bool sorted(const segmentfamilies& f);

// Whether the midline points have their ends: false when one family has two or more segments
// (so midlines) and the other has none.
bool hasmidlineends(const segmentfamilies& f);

// floor(v + 0.5) in double precision. Values beyond the 32-bit range give its nearest end,
// a value that is not a number gives 0.
std::int32_t nearest(float v);

// The positions of a family in record order: the rows (y0) of the horizontal segments or the
// columns (x0) of the vertical ones.
std::vector<float> positions(const segmentfamilies& f, bool horizontal);

// The label of a group at coordinate c in the block of a segment at `position`, compared in
// single precision: minus when position > c, plus when c > position, none when level.
std::optional<pointlabel> sideof(float position, float c);

// The midline points of the block of segment i of a family at positions `own`, in block order:
// the two at the ends of the midline to the segment before (-1), then the two of the midline to
// the one after (+1). The ends are the first and the last of `other`, the positions of the other
// family; none when it is empty. `across` is true for the vertical family, whose midline value
// is a column.
std::vector<trainingpoint> midlinepoints(const std::vector<float>& own, std::size_t i,
                                         const std::vector<float>& other, bool across);

// "H - %f %f - %f %f\n" for each horizontal segment, then "V - ..." for each vertical one,
// with the fields in record order.
void writelisting(textout& out, const segmentfamilies& f);

// The training-set stream: one block per horizontal segment, then one per vertical segment.
// Groups are compared in single precision: a horizontal segment at y labels a group -1 when
// y > centrerow and +1 when centrerow > y, a vertical one at x compares x with centrecol; a
// group level with the segment gets no line. Midline points are left out when the other family
// is empty (see hasmidlineends).
void writeblocks(textout& out, const std::vector<group>& groups, const segmentfamilies& f);

}  // namespace sidelabel
