#pragma once
// What a scan's row records of its run, so that a batch can tell whether the row still holds:
// the scan file's size, modification time and checksum, and the options that shape a result.

#include <sys/stat.h>

#include <optional>
#include <string>

#include "options.h"

namespace gridfind {

struct scanrecord {
  std::string size;      // bytes
  std::string modified;  // seconds since the epoch, with nine decimals
  std::string checksum;  // SHA-256 of the bytes, in hex; "" when the file could not be read
  std::string options;   // resultoptions() of the run
};

// The options of `o` that can change a scan's results, one word each as the command line takes
// them ("-p 12 --invert"): not those of speed (-j) or of talk (-q, -v, --keep).
std::string resultoptions(const options& o);

// The SHA-256 of the file's bytes in hex, or "" when it cannot be read.
std::string checksumof(const std::string& path);

// The record of a run of `o` on the file whose status is `s` and checksum `checksum`.
scanrecord recordof(const struct stat& s, std::string checksum, const options& o);

// The record in the row file `row`, or nothing when there is none or it has no record.
std::optional<scanrecord> rowrecord(const std::string& row);

// Why the row file `row` no longer holds for a run of `o` on `scan`: "" when it holds (the same
// size, and the same modification time or else the same bytes, and the same options), or a
// short reason ("has no row", "changed since its row", "its row has other options").
std::string stale(const std::string& row, const std::string& scan, const options& o);

}  // namespace gridfind
