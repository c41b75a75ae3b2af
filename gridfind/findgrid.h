#pragma once
// The whole run on one scan: OUTDIR made and locked, the scan made plain in a work folder, the
// chain, the results published.

#include <functional>
#include <string>

#include "options.h"

namespace gridfind {

class endedcount;

// Where gridfind finds what it runs: the toolkit's programs and the size plot's program.
struct installation {
  std::string bin;
  std::string sizeplot;
};

// What a batch gives each of its jobs: the count of its jobs ended so far, shared by their
// processes, and of how many; and whether the scan's row holds by now, asked once the job has
// its folder (another batch on the same root may have run the scan while this job waited).
struct batchjob {
  const endedcount* ended;
  std::size_t of;
  std::function<bool()> done;
};

// Runs the chain on `image` ("" for a sample that spotgen makes, "-" for standard input) into
// `out` and returns the exit status: 0, 1 for a failure that it said, or 128 + the signal that
// stopped it. With o.row, a batch job's: its messages into OUTDIR/gridfind.log, its last word
// on the error stream it was given, and its row of the summary into o.row. A batch's `job`
// waits for a folder another run writes into, and its last word tells how far the batch is.
int findgrid(const options& o, const installation& at, const std::string& image,
             const std::string& out, const batchjob* job = nullptr);

// Prints the calls findgrid would make, one a line, as a shell takes them; 0, or 1 when the
// image cannot be read.
int printsteps(const options& o, const installation& at, const std::string& image,
               const std::string& out);

}  // namespace gridfind
