#pragma once
// The frame of a program that runs another program as a process of its own (setbands): its
// main, in which a stop is passed on to the process and then ends the program; the program it
// runs, found beside it; its private temporary folder.

#include <string>

#include "cli.h"
#include "processes.h"

namespace pooldriver {

// cli::guardedmain with the stops caught while `run` runs (processes::catchstops): once `run` has
// cleaned up and returned, a stop ends the program by its signal.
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

}  // namespace pooldriver
