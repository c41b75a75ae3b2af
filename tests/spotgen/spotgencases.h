#pragma once
// Rows of the spotgen run tables: the two output paths, the files expected, a refused line.

#include <string>
#include <vector>

#include "run.h"

namespace spotgencases {

inline std::vector<std::string> withpaths(std::vector<std::string> options) {
  options.push_back("image.pgm");
  options.push_back("truth.txt");
  return options;
}

inline harness::golden generated(const char* name, const std::vector<std::string>& options,
                                 int columns, int rows, const std::vector<int>& pixels,
                                 const std::string& truth) {
  return harness::row(name)
      .args(withpaths(options))
      .file("image.pgm", harness::writtenpgm(columns, rows, pixels))
      .file("truth.txt", truth);
}

// A command line refused with `message`, nothing written.
inline harness::golden refused(const char* name, const std::vector<std::string>& args,
                               const std::string& message) {
  return harness::row(name)
      .args(args)
      .status(1)
      .err("spotgen: " + message + "\n")
      .nofile("image.pgm")
      .nofile("truth.txt");
}

}  // namespace spotgencases
