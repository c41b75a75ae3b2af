#pragma once
// Rows of the spotmask run tables.

#include <string>
#include <vector>

#include "run.h"

namespace maskcases {

inline std::string imageline(int rows, int columns, int vmax = 255) {
  return "Image is " + std::to_string(rows) + "x" + std::to_string(columns) +
         " with max graylevel " + std::to_string(vmax) + "\n";
}

// A run on in.pgm with `options` that writes out.pgm.
inline harness::golden masked(const char* name, std::vector<std::string> options,
                              const std::string& input, const std::string& err,
                              const std::string& output) {
  options.insert(options.end(), {"in.pgm", "out.pgm"});
  return harness::row(name).args(options).given("in.pgm", input).err(err).file("out.pgm", output);
}

}  // namespace maskcases
