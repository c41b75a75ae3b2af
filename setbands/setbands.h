#pragma once
// The trimmed training-set stream built block by block in the process: each block holds what the
// training-set builder writes for its segment, cut as the trimming cuts it, but only the groups
// that its window can keep are looked at and nothing is formatted that the trimming drops, so
// that the work grows with the points kept and not with the segments times the groups. Every
// kept point of a block lies within the block's reach of its line, so among those groups.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "linelist.h"
#include "settrim.h"
#include "sidelabel.h"
#include "textout.h"

namespace setbands {

// The groups within this many pixels beyond the reach are looked at too, against rounding.
constexpr double safetypixels = 1;
// Centres that span at most this many values more than there are groups are put in order by
// counting; others by a sort.
constexpr std::size_t countedspan = std::size_t{1} << 16;

// Whether the stream of `segments` can be built here: every segment in a family, two or more
// segments in each family, and each family sorted. Anything else the builder either refuses or
// handles as a whole (a family of one segment keeps every point).
bool buildable(const std::vector<segment>& segments, const segmentfamilies& f);

// The groups in the order of their centre rows and, apart, of their centre columns, ties in their
// list order: a block finds the groups it reaches by two binary searches, where a look at every
// group for every block would cost the blocks times the groups.
struct grouporder {
  std::vector<std::size_t> byrow, bycolumn;  // indexes into the group list
};
grouporder ordergroups(const std::vector<group>& groups);

// The indexes, in list order, of the groups whose centre row (a window by row) or column lies
// within the window's reach of its position, plus safetypixels; every group when the position or
// the reach is not a finite number. `order` is the groups' ordergroups.
std::vector<std::size_t> reachedgroups(const std::vector<group>& groups, const grouporder& order,
                                       const settrim::window& w);

// The builder's stream of `groups` and the families `f`, each block cut to the points its window
// of `windows` (settrim::windows of f) keeps. `f` must be buildable.
void writetrimmed(textout& out, const std::vector<group>& groups, const segmentfamilies& f,
                  const std::vector<settrim::window>& windows);

// The lines of the builder's error stream `said` that are its messages, "NAME: ...", each with
// its newline, to be passed on.
std::string messages(std::string_view said, std::string_view name);

}  // namespace setbands
