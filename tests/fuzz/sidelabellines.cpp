// The line list reader of the training-set builder and the blocks it gives.

#include <cstdint>

#include "fuzzinput.h"
#include "linelist.h"
#include "sidelabel.h"
#include "textout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sidelabel;
  std::FILE* in = fuzzinput::asstream(data, size);
  std::vector<segment> lines;
  readsegments(in, lines);
  std::fclose(in);
  const segmentfamilies f = splitfamilies(lines);
  if (!sorted(f) || !hasmidlineends(f)) return 0;
  const std::vector<group> groups = {{13, 23, 10, 20, 16, 26}, {-5, 7, 0, 0, 0, 0}};
  textout out(fuzzinput::nowhere());
  writelisting(out, f);
  writeblocks(out, groups, f);
  out.finish();
  return 0;
}
