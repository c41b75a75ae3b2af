/*
 * Measures CPU time and appends the times of steps to a file as tab-separated text, with seconds
 * cut to three decimals.
 */
#include "times.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace gridfind {

bool timesfile::record(const std::string& step, double wall, double cpu) {
  if (path_.empty()) return true;
  const std::string line = step + "\t" + milliseconds(wall) + "\t" + milliseconds(cpu) + "\n";
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  // The line goes out in one write() under O_APPEND, and a short count is a failure.
  const bool written =
      fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (fd >= 0 && ::close(fd) != 0) return false;
  // Without a path, later calls return true at once, so a failed write is reported once.
  if (!written) path_.clear();
  return written;
}

double cpuseconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    ::getrusage(who, &usage);
    for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
      total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    }
  }
  return total;
}

std::string milliseconds(double seconds) {
  // Zero, negative and NaN values give 0.000; 1.2349 becomes 1234 ms and prints as 1.234.
  const long long ms = seconds > 0 ? static_cast<long long>(std::floor(seconds * 1000)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
  return text;
}

}  // namespace gridfind
