// Writes as many bytes as FILE holds on standard output, in writes of one mebibyte from one
// buffer that holds the start of FILE: the cost of the output alone, with nothing computed.
//
//   writeloop FILE

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: writeloop FILE\n");
    return 1;
  }
  const int in = ::open(argv[1], O_RDONLY);
  struct stat st;
  if (in < 0 || ::fstat(in, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(1 << 20);
  const ssize_t got = ::read(in, buffer.data(), buffer.size());
  ::close(in);
  if (got <= 0) return 1;
  for (off_t left = st.st_size; left > 0;) {
    const size_t piece = static_cast<size_t>(left < got ? left : got);
    const ssize_t n = ::write(1, buffer.data(), piece);
    if (n <= 0) return 1;
    left -= n;
  }
  return 0;
}
