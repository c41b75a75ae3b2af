#include "outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The permissions a file newly created with mode 0666 would get: those of the umask.
mode_t newfilemode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The folder part of `path` with its closing slash ("" for a bare name), and the last part.
std::pair<std::string, std::string> splitpath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Whether `path` has to be written in place: it exists and is not a regular file once links
// are followed, or it is a regular file that may not be written, so that opening it gives the
// error it always gave.
bool writtendirectly(const char* path) {
  struct stat target;
  if (::stat(path, &target) != 0) return false;
  if (!S_ISREG(target.st_mode)) return true;
  return ::access(path, W_OK) != 0;
}

// The mode the replacement gets: that of the regular file it replaces, else that of a new file.
mode_t replacementmode(const char* path) {
  struct stat target;
  if (::stat(path, &target) == 0 && S_ISREG(target.st_mode)) return target.st_mode & 07777;
  return newfilemode();
}

}  // namespace

outfile outfile::open(const char* path) {
  outfile out;
  if (writtendirectly(path)) {
    out.fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return out;
  }
  const auto [folder, name] = splitpath(path);
  // Refused up front as opening the target would refuse them, since the rename comes too late.
  if (name.empty() || name == "." || name == "..") {
    errno = *path == 0 ? ENOENT : EISDIR;
    return out;
  }
  if (name.size() > NAME_MAX || std::strlen(path) >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return out;
  }
  std::string temporary = folder + ".spotgrid-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return out;
  // mkostemp makes the file private; it gets the permissions a plain open would have given.
  ::fchmod(fd, replacementmode(path));
  out.fd_ = fd;
  out.temporary = std::move(temporary);
  out.target = path;
  return out;
}

outfile::outfile(outfile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temporary(std::move(other.temporary)),
      target(std::move(other.target)) {
  other.temporary.clear();
}

outfile& outfile::operator=(outfile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    temporary = std::move(other.temporary);
    target = std::move(other.target);
    other.temporary.clear();
  }
  return *this;
}

outfile::~outfile() {
  discard();
}

int outfile::commit() {
  if (fd_ >= 0) ::close(fd_);  // every byte was written before; close reports nothing more
  fd_ = -1;
  if (temporary.empty()) return 0;
  const int error = std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (error != 0) ::unlink(temporary.c_str());
  temporary.clear();
  return error;
}

void outfile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary.empty()) ::unlink(temporary.c_str());
  temporary.clear();
}

bool isnulldevice(const char* path) {
  struct stat target, null;
  return ::stat(path, &target) == 0 && S_ISCHR(target.st_mode) && ::stat("/dev/null", &null) == 0 &&
         target.st_rdev == null.st_rdev;
}
