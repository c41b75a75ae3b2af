#pragma once
// Inside the scan reader (imageread): the decoders of the compressed formats, each over the
// whole file in memory, and what they share: the pixel store and the turning of a row of
// samples into grey values.

#include <cstdint>
#include <string>
#include <vector>

#include "imageread.h"

namespace formatread {

// The file in memory and what the decoders are asked for.
struct request {
  const char* path;
  const std::vector<unsigned char>& bytes;
  colourpick pick;
  bool allpages;  // every page, or the first only
};

scanread decodetiff(const request& r, std::vector<imagefile>& pages);
scanread decodepng(const request& r, std::vector<imagefile>& pages);
scanread decodejpeg(const request& r, std::vector<imagefile>& pages);
// The pages of full resolution of a TIFF, without reading their samples.
scanread counttiffpages(const request& r, std::size_t& count);

// Sets the header and the held size of `image` and allocates its pixels; false when the image
// cannot be held (pixelcount's rule, or no memory), with the reason in `why`.
bool allocate(imagefile& image, std::int32_t rows, std::int32_t columns, std::int32_t maxgrey,
              scanread& why);

// Whether `raw` bytes of samples could come out of `compressed` bytes of data at `ratio` to 1,
// the most the compression can expand; sets the refusal in `why` when not.
bool credibleratio(const char* path, std::uint64_t raw, std::uint64_t compressed,
                   std::uint64_t ratio, const char* compression, scanread& why);

// Turns rows of interleaved samples into grey values: `samples` per pixel, the first
// `colours` of them (1 or 3) the grey or the red, green and blue, the rest (alpha) dropped.
class greyer {
 public:
  greyer(int samples, int colours, colourpick pick)
      : samples_(samples), colours_(colours), pick_(pick) {}
  // Samples of one byte, or two most significant first.
  void row8(const unsigned char* in, std::int32_t* out, std::int32_t columns);
  void row16big(const unsigned char* in, std::int32_t* out, std::int32_t columns);
  // Samples already as values.
  void rowvalues(const std::int32_t* in, std::int32_t* out, std::int32_t columns);
  void rowshorts(const std::uint16_t* in, std::int32_t* out, std::int32_t columns);
  // A pixel of differing channels was met with no channel named.
  bool colourseen() const { return mixed_; }

 private:
  std::int32_t pixel(std::int32_t red, std::int32_t green, std::int32_t blue);
  int samples_, colours_;
  colourpick pick_;
  bool mixed_ = false;
};

// The refusal of a colour image read with no channel named.
scanread colourrefused(const char* path);
// A refusal of `path`: "<path>: <what>".
scanread refused(const char* path, const std::string& what, bool described);

}  // namespace formatread
