#pragma once
// The trimmed training-set stream built in bands: each family of the rough grid is cut into
// bands of consecutive segments, and the training-set builder runs on each band with only the
// groups that the trimming can keep for it, so that the work grows with the segments and not
// with segments times groups. Every kept point of a block lies within the block's reach of its
// line, so within the band's groups, and the trimmed blocks are those of the whole stream.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "linelist.h"
#include "settrim.h"
#include "sidelabel.h"
#include "textout.h"

namespace setbands {

// Bands are at least this many segments long: shorter ones cost more in processes than they
// save in points.
constexpr std::size_t leastband = 8;
// Bands are at most this many segments long: a band's work grows with its segments times the
// groups it covers, so longer bands cost more in all, whatever the processes.
constexpr std::size_t mostband = 16;
// Bands per process, so that a slow band does not hold up the others for long.
constexpr std::size_t bandsperprocess = 4;
// The groups within this many pixels beyond the reach are kept too, against rounding.
constexpr double safetypixels = 1;

// Whether the stream of `segments` can be built in bands: every segment in a family, two or
// more segments in each family, and each family sorted. Anything else the builder either
// refuses or handles as a whole (a family of one segment keeps every point).
bool splittable(const std::vector<segment>& segments, const segmentfamilies& f);

// The segments per band for `segments` segments in all and `parallel` processes: about
// bandsperprocess bands per process, within leastband and mostband segments.
std::size_t bandsize(std::size_t segments, unsigned parallel);

// A run of consecutive segments of one family.
struct band {
  bool horizontal;
  std::size_t first;  // within the family
  std::size_t count;
};

// The bands of `size` segments (the last of a family may be shorter), the horizontal family
// first, each family in order.
std::vector<band> bands(const segmentfamilies& f, std::size_t size);

// The input of the builder for one band, and where the band's own blocks lie in its stream.
struct bandinput {
  std::vector<segment> segments;
  std::vector<group> groups;
  std::size_t skipped;  // the blocks before the band's own ones
};

// The groups in the order of their centre rows and, apart, of their centre columns, ties in their
// list order: a band finds the groups it reaches by two binary searches, where a look at every
// group for every band would cost the bands times the groups.
struct grouporder {
  std::vector<std::size_t> byrow, bycolumn;  // indexes into the group list
};
grouporder ordergroups(const std::vector<group>& groups);

// The band's segments with the one before and the one after them in their family (so that
// their midlines stay), and the first and the last segment of the other family (the ends of
// the midlines); and the groups, in their order, whose centre row (horizontal band) or column
// lies within the reach of one of the band's segments, plus safetypixels. `order` is the
// groups' ordergroups, `windows` the windows of the whole line list.
bandinput bandinputs(const segmentfamilies& f, const std::vector<group>& groups,
                     const grouporder& order, const std::vector<settrim::window>& windows,
                     const band& b);

// The index of the band's first block in the whole stream.
std::size_t firstblock(const segmentfamilies& f, const band& b);

// Writes a group list that the builder reads back as `groups`.
void writegroups(textout& out, const std::vector<group>& groups);

// Copies from the builder's stream of a band its own blocks, `count` of them after `skipped`
// others, keeping in each the data lines its window keeps (`windows` from the band's first
// block on) and the separator. False when the stream holds fewer blocks.
bool copyownblocks(std::string_view stream, std::size_t skipped, std::size_t count,
                   const settrim::window* windows, textout& out);

// The lines of the builder's error stream `said` that are its messages, "NAME: ...", each with
// its newline, to be passed on.
std::string messages(std::string_view said, std::string_view name);

// The bands' streams are copied in band order while the builders end in any order: told that
// band k ended, ended(k) gives the bands whose turn it is now, in order.
class inorder {
 public:
  explicit inorder(std::size_t bands) : ended_(bands, false) {}
  std::vector<std::size_t> ended(std::size_t k);

 private:
  std::vector<bool> ended_;
  std::size_t next_ = 0;
};

}  // namespace setbands
