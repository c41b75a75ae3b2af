#pragma once
// The times file of --times: one line per step, "STEP<TAB>WALL<TAB>CPU", the wall-clock seconds
// from its start to its end and the CPU seconds (user and system) of its processes, and the
// whole run last as "total".

#include <string>

namespace gridfind {

class timesfile {
 public:
  // No file: nothing is recorded.
  explicit timesfile(std::string path = "") : path_(std::move(path)) {}

  // Appends the step's line; false when the file cannot be appended to (recording stops then).
  bool record(const std::string& step, double wall, double cpu);

 private:
  std::string path_;
};

// The CPU seconds, user and system, of this process and of every child it has waited for.
double cpuseconds();

// Seconds to the millisecond, as "S.mmm", cut rather than rounded.
std::string milliseconds(double seconds);

}  // namespace gridfind
