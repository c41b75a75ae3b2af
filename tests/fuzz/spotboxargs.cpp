// The size limits of the spot detector's command line.

#include <cstdint>
#include <cstdio>

#include "fuzzinput.h"
#include "spotbox.h"

// Feeds fuzzed command lines to readlimits: aswords makes the words, argv only points into them,
// so words must outlive the call, and the formatting then reads both limits as doubles.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = fuzzinput::aswords(data, size, 2);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const sizelimits s = readlimits(static_cast<int>(argv.size()), argv.data());
  char line[128];
  std::snprintf(line, sizeof line, "Limits are %g to %g", static_cast<double>(s.minsize),
                static_cast<double>(s.maxsize));
  return 0;
}
