// The pieces the training-set splitter cuts its input into, against fgets into its buffer.

#include "setcut.h"

#include <fcntl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzinput.h"
#include "trainingset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::asfile(data, size);
  const int fd = open(path.c_str(), O_RDONLY);
  std::FILE* in = std::fopen(path.c_str(), "r");
  // A small buffer, so that refills happen inside the input.
  setcut::piecereader pieces(fd, setcut::piecemax + 1);
  std::string_view piece;
  static char expected[setcut::piecemax + 1];
  for (;;) {
    const bool got = pieces.next(piece);
    // fgets cannot tell a NUL byte of the input from the end of the string, so the reference
    // length is taken from the stream position.
    const long before = std::ftell(in);
    const bool want = std::fgets(expected, sizeof expected, in) != nullptr;
    if (got != want) std::abort();
    if (!got) break;
    const std::size_t length = static_cast<std::size_t>(std::ftell(in) - before);
    if (piece.size() != length || std::memcmp(piece.data(), expected, length) != 0) std::abort();
    isseparator(piece);
  }
  std::fclose(in);
  close(fd);
  return 0;
}
