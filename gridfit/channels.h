#pragma once
// The channels a spot table measures: every page of each file named, with the names their
// columns take.

#include <string>
#include <vector>

namespace gridfit {

// One name per channel of files[k] with pages[k] pages, in order: a file's name without its
// folder and its last extension; with "-pN" for page N of a file of several pages, or "pageN"
// alone when one file holds every channel. Characters other than letters, digits, '-', '_' and
// '.' become '_'; a name taken already gets "-2", "-3" and so on; an empty one is "channel".
std::vector<std::string> channelnames(const std::vector<std::string>& files,
                                      const std::vector<std::size_t>& pages);

}  // namespace gridfit
