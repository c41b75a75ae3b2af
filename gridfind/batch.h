#pragma once
// Many scans into one root folder, several at a time: each scan's run in a process of its own,
// the scans already done skipped, and a summary of every scan's row.

#include <string>
#include <vector>

#include "findgrid.h"
#include "options.h"

namespace gridfind {

// Whether a file's name ends in one of the scan extensions, in any case.
bool isscan(const std::string& path);

// A file of a folder that is not taken for a scan, and why.
struct notscan {
  std::string path;
  std::string reason;
};

// The scans of the operands, and the other entries of their folders: a folder stands for its
// scans (by name, bytewise), a file for itself.
struct scanlist {
  std::vector<std::string> scans;
  std::vector<notscan> others;
};
scanlist scansof(const std::vector<std::string>& operands);

// A scan's name in the batch: its file name without the last extension.
std::string scanname(const std::string& path);

// How a batch shares its processes: `parallel` scans at a time, each with `each` processes.
struct share {
  unsigned parallel;
  unsigned each;
};
share sharejobs(unsigned jobs, std::size_t scans);

// Runs the batch of o.batch over the scans of o.operands; its exit status.
int batchrun(const options& o, const installation& at);

}  // namespace gridfind
