#pragma once
// Helpers for the fuzz targets: the input as a file, as a stream, or as words.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzinput {

// A path whose file holds exactly `data`, rewritten on every call.
inline std::string asfile(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("fuzzinput", 0);
  if (ftruncate(fd, 0) != 0) return {};
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// A stream reading `data`; close it with fclose.
inline std::FILE* asstream(const std::uint8_t* data, std::size_t size) {
  return std::fopen(asfile(data, size).c_str(), "r");
}

// The input cut at its NUL bytes into at most `most` words.
inline std::vector<std::string> aswords(const std::uint8_t* data, std::size_t size,
                                        std::size_t most) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      words.back().push_back(static_cast<char>(data[i]));
    } else if (words.size() == most) {
      break;
    } else {
      words.emplace_back();
    }
  }
  return words;
}

// A descriptor that takes any amount of output.
inline int nowhere() {
  static const int fd = open("/dev/null", O_WRONLY);
  return fd;
}

}  // namespace fuzzinput
