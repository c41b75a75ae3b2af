#pragma once
// Two result sets that a test can tell apart, for the probes that must leave OUTDIR holding one
// of them whole: the earlier run's, of other.pgm, and the new run's, of scan.pgm.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "run.h"

namespace resultsets {

// The results whose bytes tell one run's set from another's, each file's bytes or nothing.
using results = std::map<std::string, std::optional<std::string>>;

inline results resultsin(const harness::scratch& s, const std::string& out) {
  results found;
  for (const char* name : {"grid.txt", "grid.json", "spots.tsv", "lattice.txt", "grid-svm.txt",
                           "gridfit-row.tsv", "grid.png"}) {
    found[name] = s.read(out + "/" + name);
  }
  return found;
}

// scan.pgm and other.pgm in `s`, and complete runs of gridfind on them into s/new and
// s/earlier; true when all went well.
inline bool maketwosets(const harness::scratch& s) {
  return harness::run("spotgen",
                      {"--width", "200", "--height", "160", "--rowperiod", "16", "--colperiod",
                       "18", "--radius", "4", "scan.pgm", "t.txt"},
                      s.dir())
                 .status == 0 &&
         harness::run(
             "spotgen",
             {"--width", "240", "--height", "200", "--rotation", "1", "other.pgm", "t.txt"},
             s.dir())
                 .status == 0 &&
         harness::run("gridfind", {"-q", "other.pgm", "earlier"}, s.dir()).status == 0 &&
         harness::run("gridfind", {"-q", "scan.pgm", "new"}, s.dir()).status == 0;
}

}  // namespace resultsets
