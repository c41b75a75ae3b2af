#pragma once
// The slide a run works on: its scan and further channels in the work folder, and what fills the
// words of the steps on them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chain.h"
#include "findgrid.h"
#include "options.h"

namespace gridfind {

// The last part of a path: the file's name.
std::string basename(const std::string& path);

// What fills the steps' words on a run of `o` on `image` with the work folder `work`.
context contextof(const options& o, const installation& at, const std::string& work,
                  const std::string& image);

// The channels of the slide, from the count of pages of each file of x.measured: every page of
// the scan, then of each --with file. With more than one, the steps measure each and work on
// their sum, or on the channel --gridon names (drawn out of its file when it is not a file's
// first page), which the picture shows too. Nothing, or why the channels cannot be taken.
std::optional<std::string> setchannels(const options& o, const std::vector<std::size_t>& pages,
                                       context& x);

// The pages of each file of x.measured, counted in `pages`; nothing, or why they cannot be.
// Each file is named as the user gave it: the scan by x.label, the others as --with had them.
std::optional<std::string> countpages(const options& o, const context& x,
                                      std::vector<std::size_t>& pages);

}  // namespace gridfind
