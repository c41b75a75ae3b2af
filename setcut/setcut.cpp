#include "setcut.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "textout.h"
#include "trainingset.h"

namespace setcut {

piecereader::piecereader(int fd, std::size_t capacity)
    : fd_(fd), capacity_(std::max(capacity, piecemax + 1)), buf_(new char[capacity_]) {}

bool piecereader::next(std::string_view& piece) {
  for (;;) {
    const char* start = buf_.get() + pos_;
    std::size_t avail = end_ - pos_;
    std::size_t span = std::min(avail, piecemax);
    std::size_t len = 0;
    // The first `scanned_` bytes were searched before the last refill and hold no newline.
    if (const void* nl = std::memchr(start + scanned_, '\n', span - scanned_)) {
      len = static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
    } else if (span == piecemax) {
      len = span;
    } else if (!ended_) {
      scanned_ = span;
      refill();
      continue;
    } else if (avail > 0 && error_ == 0) {
      len = avail;  // the last line of the input has no newline
    } else {
      return false;  // after a failed read the unfinished piece is dropped
    }
    piece = std::string_view(start, len);
    pos_ += len;
    scanned_ = 0;
    return true;
  }
}

void piecereader::refill() {
  // Less than one piece is left; move it to the front and fill the rest of the buffer.
  std::size_t left = end_ - pos_;
  std::memmove(buf_.get(), buf_.get() + pos_, left);
  pos_ = 0;
  end_ = left;
  for (;;) {
    ssize_t n = ::read(fd_, buf_.get() + end_, capacity_ - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n <= 0) {
      ended_ = true;
    } else {
      end_ += static_cast<std::size_t>(n);
    }
    return;
  }
}

std::string listpath(std::string_view dir, std::int64_t block) {
  std::string path(dir);
  path += "/list-";
  path += std::to_string(block);
  path += ".svm";
  return path;
}

outcome split(int fd, std::string_view dir) {
  piecereader in(fd);
  std::int64_t block = 1;
  std::optional<textout> file;  // the file of the current block, when it has one
  std::string path;
  std::string_view piece;

  // Completes the current file; false when it could not be written completely.
  auto close = [&file]() {
    bool written = file->finish();
    if (written) file.reset();
    return written;
  };

  while (in.next(piece)) {
    if (isseparator(piece)) {
      if (file && !close()) return {outcome::cannotwrite, path, file->error()};
      ++block;
      continue;
    }
    if (!file) {
      path = listpath(dir, block);
      // An empty name is no directory, although the path built from it would name the root.
      if (dir.empty()) return {outcome::cannotopen, path, ENOENT};
      file.emplace(textout::create(path.c_str()));
      if (!file->isopen()) return {outcome::cannotopen, path, errno};
    }
    file->put(piece);
    if (file->error() != 0) return {outcome::cannotwrite, path, file->error()};
  }
  if (file && !close()) return {outcome::cannotwrite, path, file->error()};
  if (in.error() != 0) return {outcome::cannotread, {}, in.error()};
  return {};
}

}  // namespace setcut
