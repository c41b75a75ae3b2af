// The plain PGM reader and, on what it reads, the whole of the spot detector.

#include "pgm.h"

#include <cstdint>

#include "fuzzinput.h"
#include "spotbox.h"
#include "textout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pgminput in;
  pgmheader header;
  if (readpgmheader(fuzzinput::asfile(data, size).c_str(), in, header) != pgmread::ok) return 0;
  const std::int32_t rows = header.rows, columns = header.columns;
  // Large images exercise nothing that small ones do not, only take long.
  if (static_cast<std::int64_t>(rows) * columns > 1 << 16) return 0;
  const std::int64_t pixels = pixelcount(header).value_or(0);
  if (tooshortfor(in, pixels)) {
    skippixels(in, pixels);
    return 0;
  }
  spotgrids grids;
  if (!allocategrids(grids, rows, columns)) return 0;
  readpgmpixels(in, grids.image(), rows, columns);
  grouping labelled = creategroups(grids);
  findgrouplimits(grids, labelled.groups);
  std::vector<group> kept;
  for (const group& b : labelled.groups) {
    if (accept(b, sizelimits{false, 0, 0})) kept.push_back(b);
  }
  drawoutput(grids, kept);
  textout out(fuzzinput::nowhere());
  writegrouplist(out, kept);
  out.finish();
  writeinttopgm("/dev/null", grids.image(), rows, columns);
  return 0;
}
