/*
 * Reads a whole file or standard input into a string by descriptor, with errno carrying the reason
 * of a failure from readtext to readtextfile's message.
 */
#include "textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool readtext(const char* path, std::string& text) {
  text.clear();
  const bool standard = std::strcmp(path, "-") == 0;
  const int fd = standard ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may set errno itself, so the read's error is kept across it for the caller.
      const int error = errno;
      if (!standard) ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  if (!standard) ::close(fd);
  return true;
}

bool readtextfile(const char* path, std::string& text, std::string& why) {
  if (readtext(path, text)) return true;
  why = std::string("cannot read ") + path + ": " + std::strerror(errno);
  return false;
}
