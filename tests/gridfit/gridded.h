#pragma once
// A scan of spotgen's, masked by spotmask, and gridfit's run on it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

// spotgen with `options` (the two paths added), spotmask, and gridfit on the scan in `dir`, its
// clutter table too; gridfit's outcome.
inline harness::outcome gridded(const harness::scratch& dir, std::vector<std::string> options) {
  options.insert(options.end(), {"scan.pgm", "truth.txt"});
  EXPECT_EQ(harness::run("spotgen", options, dir.dir()).status, 0);
  EXPECT_EQ(harness::run("spotmask", {"scan.pgm", "masked.pgm"}, dir.dir()).status, 0);
  return harness::run("gridfit",
                      {"--clutter", "clutter.tsv", "scan.pgm", "masked.pgm", "grid.txt",
                       "spots.tsv", "lattice.txt"},
                      dir.dir());
}
