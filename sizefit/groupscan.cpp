/*
 * Collects the group sizes within optional bounds from a descriptor or a stdio stream, both
 * through one shared loop.
 */
#include "groupscan.h"

#include "grouplist.h"

namespace sizefit {

namespace {

constexpr int sizefield = 8;  // the number of fields a scan converts to reach the size

takensizes takeall(groupscanner& in, const bounds& where) {
  takensizes t;
  group g;
  int fields;
  while ((fields = in.scan(g, false)) >= 1) {
    // A record too short to reach the size is not counted, and the scan goes on.
    if (fields < sizefield) continue;
    ++t.sized;
    const double size = g.size;
    // Both bounds are exclusive: with 10 and 20, a size of 10 is counted in sized but not stored.
    if (!where.on || (where.lower < size && size < where.upper)) t.sizes.push_back(size);
  }
  t.readerror = in.error();
  return t;
}

}  // namespace

takensizes takesizes(int fd, const bounds& where) {
  groupscanner in(fd, groupreals::real);
  return takeall(in, where);
}

takensizes takesizes(std::FILE* in, const bounds& where) {
  groupscanner plain(in, groupreals::real, recordscanner::byfscanf{});
  return takeall(plain, where);
}

}  // namespace sizefit
