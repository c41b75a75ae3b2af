#pragma once
// The output folder of a run: made and locked, cleared of what a stopped run left there, and
// given its results as one set. The results of a run lie in a folder of their own,
// OUTDIR/.gridfind-results-XXXXXX; OUTDIR/.gridfind-results is a symbolic link to the current
// set, and each result's name in OUTDIR a link through it (grid.txt -> .gridfind-results/
// grid.txt). Publishing a new set is one rename of that link, so OUTDIR holds at every moment
// the whole earlier set or the whole new one; a run that fails leaves the earlier one.

#include <string>
#include <vector>

namespace gridfind {

// The list of the names a run made in OUTDIR, so that the next run removes those names and no
// other.
constexpr const char* manifest = ".gridfind-files";

// The work folder's name in OUTDIR; held under the lock, so that one standing there when a run
// starts is what a stopped run left.
constexpr const char* workname = ".gridfind.work";

// The link to the current result set, and the prefix of the sets' folders.
constexpr const char* currentset = ".gridfind-results";

// Makes `path` and the folders above it; "" or the reason it cannot be made.
std::string makefolders(const std::string& path);

// Takes the lock of OUTDIR, held on the folder itself so that no file in it is opened for it,
// and by gridfind's process alone (its children do not inherit it): it goes when the process
// does, however it ends. With `wait`, waits while another run holds it. The descriptor, or -1
// with the failure in `failure`.
int lockfolder(const std::string& out, std::string& failure, bool wait = false);

// Removes what a stopped run left in `out`: its work folder, result sets no link leads to, and
// links half made. Under the lock no other run is writing there.
void clearleftovers(const std::string& out);

// The work folder's path in `out`, as programs take it: never beginning with "-".
std::string workfolder(const std::string& out);

// Moves `results` (those that exist) and grid.txt from `work` into a new result set of `out`
// and makes it the current one; the earlier set and the links of its names that the new one
// lacks go. With `keep` the work folder becomes `out`/work, unless something of the user's
// stands there: `kept` is then set, and the work folder stays. "" or the failure, the earlier
// set then still in place.
std::string publish(const std::string& out, const std::string& work,
                    const std::vector<std::string>& results, bool keep, bool& kept);

// The picture of a failed run, OUTDIR/failed.png: a file beside the result set, which stays as
// it was. Shows the failed run's picture from `work` there, replacing an earlier one in one
// rename, or removes an earlier one when this run drew none; the next run that publishes a set
// removes it. "" or the failure.
constexpr const char* failedpicturename = "failed.png";
std::string showfailure(const std::string& out, const std::string& work);

// A failed run's work folder kept as `out`/work (--keep), as publish keeps it; "" or the failure.
std::string keepwork(const std::string& out, const std::string& work, bool& kept);

}  // namespace gridfind
