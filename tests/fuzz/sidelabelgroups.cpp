// The group list reader of the training-set builder, against the scan it stands for.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzinput.h"
#include "sidelabel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = fuzzinput::asstream(data, size);
  std::vector<group> fast;
  sidelabel::readgroups(in, fast);
  std::fclose(in);
  in = fuzzinput::asstream(data, size);
  const std::vector<group> scanned = sidelabel::scangroups(in);
  std::fclose(in);
  if (fast.size() != scanned.size()) std::abort();
  // Field by field, the reals bit for bit: the padding of a group holds nothing.
  for (std::size_t k = 0; k < fast.size(); ++k) {
    const group &a = fast[k], &b = scanned[k];
    if (a.label != b.label || a.minrow != b.minrow || a.mincol != b.mincol ||
        a.maxrow != b.maxrow || a.maxcol != b.maxcol || a.centrerow != b.centrerow ||
        a.centrecol != b.centrecol || std::memcmp(&a.size, &b.size, sizeof a.size) != 0 ||
        std::memcmp(&a.ratio, &b.ratio, sizeof a.ratio) != 0) {
      std::abort();
    }
  }
  return 0;
}
