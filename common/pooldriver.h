#pragma once
// The frame of a program that runs other programs as a pool of processes (setbands):
// its command line, an optional "-j N" before its operands; its main, in which a stop is passed
// on to the processes and then ends the program; the programs it runs, found beside it; its
// private temporary folder; and the pool run with its failure told.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli.h"
#include "processes.h"

namespace pooldriver {

struct commandline {
  unsigned parallel = 0;  // the N of -j N, one per processor when no -j is given
  std::vector<const char*> operands;
};

// Reads "[-j N] OPERAND..." with exactly `operands` operands; false when N is not a count from 1
// to processes::mostparallel or the operands are not as many.
bool parse(int argc, char** argv, std::size_t operands, commandline& line);

// cli::guardedmain with the stops caught while `run` runs: a stop is passed on to the running
// processes (processes::runall) and, once `run` has cleaned up and returned, ends the program
// by that signal.
int guardedmain(int argc, char** argv, const cli::program& p, int (*run)(int argc, char** argv));

// The program `name` in the folder of this program's real path (a symbolic link to it works)
// when it is there to run, else `name` alone, to be found on PATH.
std::string beside(const char* name);

// A private folder, made in TMPDIR (else /tmp) as PREFIX.XXXXXX and removed with whatever it
// holds when the object goes, however the run ends.
class tempfolder {
 public:
  explicit tempfolder(const char* prefix);
  ~tempfolder();
  tempfolder(const tempfolder&) = delete;
  tempfolder& operator=(const tempfolder&) = delete;

  bool made() const { return !dir_.empty(); }
  int error() const { return error_; }  // the errno of making it, when it was not made
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  int error_ = 0;
};

// processes::runall, with its failure told as "PROGRAM: reason".
bool runall(const std::vector<processes::job>& jobs, unsigned parallel,
            const std::function<bool(std::size_t, int)>& done);

}  // namespace pooldriver
