#pragma once
// The summary table of a batch: a header, then one row per scan.

#include <string>
#include <vector>

namespace gridfind {

extern const char* const summaryheader;

// A scan's row: its name, its status, its message (a tab in it becomes a space), the seconds it
// took, then what gridfit measured: its own row, or empty fields when there is none.
std::string summaryrow(const std::string& scan, int status, const std::string& message,
                       double seconds, const std::string& measured);

// The row of a scan whose run left none (it was interrupted).
std::string notrunrow(const std::string& scan);

// The summary of the rows in the files `rows`, in their order; a missing file's scan is named
// by the folder it lies in.
std::string summary(const std::vector<std::string>& rows);

// How many rows of a summary have a status other than 0.
std::size_t failures(const std::string& summary);

// Writes `content` to `path` whole, through a file beside it renamed over it; false when that
// fails.
bool writewhole(const std::string& path, const std::string& content);

// The first line of a file without its line feed, or "".
std::string firstline(const std::string& path);

}  // namespace gridfind
