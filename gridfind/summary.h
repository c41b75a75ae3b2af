#pragma once
// The summary table of a batch: a header, then one row per scan.

#include <string>
#include <vector>

#include "record.h"

namespace gridfind {

extern const char* const summaryheader;

// A field of the table as it is written: a backslash, tab, line feed or carriage return in it as
// "\\", "\t", "\n" or "\r", so that a name of any bytes keeps to its row and column.
std::string escaped(const std::string& field);

// A scan's row: its name and its status and message (escaped), the seconds it took, then what
// gridfit measured (its own row, or empty fields when there is none), then the record of the
// scan and options it ran on.
std::string summaryrow(const std::string& scan, int status, const std::string& message,
                       double seconds, const std::string& measured, const scanrecord& record = {});

// The row of a scan whose run left none (it was interrupted).
std::string notrunrow(const std::string& scan);

// The summary of the rows in the files `rows`, in their order; a missing file's scan is named
// by the folder it lies in.
std::string summary(const std::vector<std::string>& rows);

// The summary of a batch's root folder: a row for every folder of `root` that holds a row file
// (named `rowfile`), and for each of `names` (folders of this run's scans), by name bytewise;
// a name without a row file gets notrunrow().
std::string rootsummary(const std::string& root, const std::vector<std::string>& names);

// The name of a scan's row file in its folder.
constexpr const char* rowfile = "row.tsv";

// How many rows of a summary have a status other than 0.
std::size_t failures(const std::string& summary);

// Writes `content` to `path` whole, through a file of its own beside it renamed over it, so that
// two writers never share one; false when that fails, the earlier file then left as it was.
bool writewhole(const std::string& path, const std::string& content);

// The first line of a file without its line feed, or "".
std::string firstline(const std::string& path);

}  // namespace gridfind
