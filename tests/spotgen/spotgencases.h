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
  harness::golden g;
  g.name = name;
  g.args = withpaths(options);
  g.files = {{"image.pgm", harness::writtenpgm(columns, rows, pixels)}, {"truth.txt", truth}};
  return g;
}

// A command line refused with `message`, nothing written.
inline harness::golden refused(const char* name, const std::vector<std::string>& args,
                               const std::string& message) {
  return {name,
          args,
          {},
          "",
          1,
          "",
          "spotgen: " + message + "\n",
          {{"image.pgm", std::nullopt}, {"truth.txt", std::nullopt}}};
}

}  // namespace spotgencases
