#pragma once
// The output folder of a run: made and locked, cleared of what the previous run made (and only
// of that), and given the results by rename.

#include <string>
#include <vector>

namespace gridfind {

// The list of what a run left in OUTDIR, so that the next run removes those names and no other.
constexpr const char* manifest = ".gridfind-files";

// The work folder's name in OUTDIR; held under the lock, so that one standing there when a run
// starts is what a stopped run left.
constexpr const char* workname = ".gridfind.work";

// Makes `path` and the folders above it; "" or the reason it cannot be made.
std::string makefolders(const std::string& path);

// Takes the lock of OUTDIR, held on the folder itself so that no file in it is opened for it,
// and by gridfind's process alone: it goes when the process does. The descriptor, or -1 with
// the failure in `failure`.
int lockfolder(const std::string& out, std::string& failure);

// Removes what the previous run into `out` made, as its manifest lists it: a name that is not a
// plain name of `out` is never touched, nor is a manifest that is not a regular file read.
void removeprevious(const std::string& out);

// The work folder's path in `out`, as programs take it: never beginning with "-".
std::string workfolder(const std::string& out);

// Moves `results` (those that exist) and grid.txt last from `work` into `out`, each by a rename
// that replaces what stands at its name and never writes through it, after the manifest naming
// them. With `keep` the work folder becomes `out`/work, unless something of the user's stands
// there: `kept` is then set, and the work folder stays. "" or the failure.
std::string publish(const std::string& out, const std::string& work,
                    const std::vector<std::string>& results, bool keep, bool& kept);

}  // namespace gridfind
