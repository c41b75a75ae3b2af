/*
 * Reads a file's head, tells its format from the leading bytes, and describes, without running it,
 * the pipe that ends in a plain PGM.
 */
#include "input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace gridfind {

format recognise(const std::string& head) {
  auto starts = [&head](const char* magic, std::size_t size) {
    return head.compare(0, size, magic, size) == 0;
  };
  // A plain PGM with a '#' in its head fails here and reaches the P1 to P7 test below, so it is
  // converted.
  if (starts("P2", 2) && head.find('#') == std::string::npos) return format::plainpgm;
  if (starts("\x89PNG", 4)) return format::png;
  // The sizes are passed along because these magics hold a zero byte, where a C string would end.
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return format::tiff;
  if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7') return format::netpbm;
  return format::unknown;
}

bool readhead(const std::string& path, std::string& head) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  head.assign(headsize, '\0');
  std::size_t got = 0;
  while (got < headsize) {
    const ssize_t n = ::read(fd, &head[got], headsize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file shorter than headsize gives a shorter head, without padding zeros.
  head.resize(got);
  return true;
}

processes::pipe conversion(format f, const std::string& image, const std::string& output,
                           const std::string& log) {
  processes::pipe p;
  // The "--" keeps a file name that starts with '-' from being read as an option.
  if (f == format::png) p.stages.push_back({{"pngtopnm", "--", image}, log, ""});
  if (f == format::tiff) p.stages.push_back({{"tifftopnm", "--", image}, log, ""});
  if (f == format::netpbm) p.input = image;
  p.stages.push_back({{"pamtopnm"}, log, ""});
  p.stages.push_back({{"ppmtopgm"}, log, ""});
  p.stages.push_back({{"pamtopnm", "-plain"}, log, ""});
  p.output = output;
  return p;
}

}  // namespace gridfind
