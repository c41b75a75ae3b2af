// The group list reader of the training-set builder, against the scan it stands for.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzinput.h"
#include "sidelabel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = fuzzinput::asstream(data, size);
  std::vector<sidelabel::group> fast;
  sidelabel::readgroups(in, fast);
  std::fclose(in);
  in = fuzzinput::asstream(data, size);
  const std::vector<sidelabel::group> scanned = sidelabel::scangroups(in);
  std::fclose(in);
  if (fast.size() != scanned.size() ||
      (!fast.empty() &&
       std::memcmp(fast.data(), scanned.data(), fast.size() * sizeof fast[0]) != 0)) {
    std::abort();
  }
  return 0;
}
