#pragma once
// The scan as the chain takes it: a plain PGM without comments is used as it is, anything else
// netpbm can read is converted with netpbm's own converters.

#include <string>

#include "pipeline.h"

namespace gridfind {

// What the first bytes of a file say it is.
enum class format {
  plainpgm,  // "P2" and no comment in the first 4096 bytes: used as it is
  netpbm,    // any other PNM or PAM
  png,
  tiff,
  unknown,
};

// The bytes of a file's head that recognise() looks at.
constexpr std::size_t headsize = 4096;

format recognise(const std::string& head);

// The first headsize bytes of the file at `path`, or nothing with errno set.
bool readhead(const std::string& path, std::string& head);

// The pipe of netpbm's converters that turns `image`, of format `f` (not plainpgm or unknown),
// into the plain PGM `output`, every converter's messages into `log`.
processes::pipe conversion(format f, const std::string& image, const std::string& output,
                           const std::string& log);

}  // namespace gridfind
