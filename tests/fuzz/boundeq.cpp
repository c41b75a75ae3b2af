// The model reader of the model-to-line converter and the line it gives.

#include "boundeq.h"

#include <cstdint>

#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = fuzzinput::asstream(data, size);
  boundeq::linesums sums;
  boundeq::readfault fault;
  if (boundeq::makeline(in, sums, fault) == boundeq::model::read) boundeq::scaleline(sums);
  std::fclose(in);
  return 0;
}
