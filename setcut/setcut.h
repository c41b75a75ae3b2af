#pragma once
// The training-set splitter. The stream is read in pieces: a piece is the next text line up to
// and including its newline, but at most `piecemax` bytes, so a longer line arrives as several
// pieces. A piece whose first four bytes are "----" is a separator; every other piece is data.
// Block 1 starts the stream and every separator starts the next block, whether or not the block
// before it held data. The data pieces of block n are copied unchanged, byte for byte, into
// "<dir>/list-<n>.svm", which is created or truncated when the first data piece of the block
// arrives; a block without data creates no file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace setcut {

constexpr std::size_t piecemax = 16383;

// Cuts what a descriptor delivers into pieces, one large read at a time.
class piecereader {
 public:
  // `capacity` is the size of the read buffer, at least piecemax + 1.
  explicit piecereader(int fd, std::size_t capacity = std::size_t{1} << 20);

  // Points `piece` at the next piece, valid until the next call. False at the end of the input
  // or at a read failure; error() tells which.
  bool next(std::string_view& piece);
  // The errno of a failed read, 0 when none failed.
  int error() const { return error_; }

 private:
  void refill();

  int fd_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;
  bool ended_ = false;
  int error_ = 0;
};

// "<dir>/list-<block>.svm", the directory name taken whole, however long.
std::string listpath(std::string_view dir, std::int64_t block);

struct outcome {
  enum kind { done, cannotopen, cannotwrite, cannotread };
  kind what = done;
  std::string path;  // the numbered training file that could not be opened or written
  int error = 0;     // the errno of the failure
};

// Copies the stream read from `fd` into the numbered training files of `dir`. Stops at the end
// of the input, or at once at the first file that cannot be opened or written completely, or at
// a read failure. Every file but the one that failed is complete and closed on return. An empty
// `dir` is refused like a directory that does not exist.
outcome split(int fd, std::string_view dir);

}  // namespace setcut
