#pragma once
// Scans in every format a scanner or an image tool writes, read exactly into an imagefile: PNM
// and PAM (plain and binary, comments wherever the header allows them), PNG, TIFF of 1 to 16
// bits (every page of a multi-page file) and JPEG. The format is told by the first bytes, not by
// the name, so standard input ("-") takes any of them.
//
// Pixel values are the file's samples as they are, never scaled: a 16-bit scan gives 0..65535
// and its header's maximum grey level is 65535 (2^bits - 1 for other depths, the header's value
// for PNM and PAM). A plain PGM keeps the toolkit reader's rules for its numbers (a sign, values
// above the maximum, the first token that is not a number ends the pixels). An alpha channel is
// dropped. A colour image whose channels differ is refused unless a channel is named; one whose
// channels are equal everywhere is grey and read as such.
//
// Memory and time stay bounded by what the file holds: a compressed image claiming more pixels
// than its data could expand to (each compression has a largest ratio) is refused before any
// pixel is allocated, and an input of unknown length (a pipe) is held in memory that grows
// with the pixels it delivers, within a row too: the store at most doubles what has come, from
// 64 K pixels, however many the header claims. The limit of every input is pixelcount's (fewer
// than 2^31 - 1 pixels), refused from the header as `toolarge` with "cannot hold an image of
// RxC pixels", as is a store that memory cannot grow to.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imagefile.h"

// Which channel of a colour image becomes the grey scan.
enum class colourpick { none, red, green, blue, luma };

// The name of a channel on the command line ("red", "green", "blue", "luma"); false for any
// other word.
bool parsecolourpick(const char* word, colourpick& pick);

struct scanread {
  imageload status = imageload::ok;
  bool described = false;  // the header was read: image.header holds its numbers
  std::string problem;     // what went wrong, one line without the program's name
};

// Reads the first page of the image at `path` ("-": standard input) into `image`. Its problem
// names the file `name`, when given, in place of `path`: the name its user knows it by.
scanread readscan(const char* path, imagefile& image, colourpick pick, const char* name = nullptr);

// Reads it as readscan does, and holds it to `rows` x `columns`, the size of `other` (what the
// size comes from, such as "the lattice"): another size is `unreadable`, with the problem
// "NAME is RxC, OTHER is of RxC", NAME as readscan's.
scanread readscanofsize(const char* path, imagefile& image, colourpick pick, std::int32_t rows,
                        std::int32_t columns, const std::string& other, const char* name = nullptr);

// Reads every page of the image at `path` into `pages`, one page for the formats that hold one;
// every page must have the first one's size. A TIFF page that is a reduced-resolution copy (a
// preview) or a transparency mask of another is no page here, for this and every reader.
scanread readscanpages(const char* path, std::vector<imagefile>& pages, colourpick pick,
                       const char* name = nullptr);

// The number of pages readscanpages would read from `path`, told from the file's structure
// alone: 1 for the formats that hold one image; their samples are not checked. The problem
// names the file as readscan's does.
scanread countscanpages(const char* path, std::size_t& pages, const char* name = nullptr);

// The format the first bytes of a file name (two are enough), or none read here.
enum class scanformat { netpbm, png, tiff, jpeg, none };
scanformat formatof(std::string_view head);

// "<path>: not an image of a format read here (PNM, PAM, PNG, TIFF, JPEG)", the refusal of a
// file whose first bytes name no format read here.
std::string notascan(const std::string& path);

// Luma of a colour pixel: 0.299 red + 0.587 green + 0.114 blue, rounded to the nearest whole
// number (halves up), in integer arithmetic.
std::int32_t luma(std::int32_t red, std::int32_t green, std::int32_t blue);
