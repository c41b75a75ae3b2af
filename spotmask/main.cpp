// spotmask [--invert] [--background RADIUS] [--threshold T] [--channel C] [--binary] [--name NAME]
//          INPUT OUTPUT
//
// Reads a scan (any format imageread takes) and writes it with every pixel below the threshold set
// to 0. Without a threshold, Otsu's threshold of the image's histogram (without a few hot pixels)
// is used. --invert turns dark spots into bright ones first; --background subtracts the local
// background before the threshold.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "binarypgm.h"
#include "chars.h"
#include "cli.h"
#include "imageread.h"
#include "spotmask.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // INPUT is not a readable image, or its data ends early
constexpr int statustoolarge = 3;     // the image cannot be held in memory
constexpr int statuswritefailed = 4;  // OUTPUT cannot be created or written completely

const cli::program description = {
    "spotmask",
    "[--threshold T] [--invert] [--background RADIUS] [--channel C] [--binary] [--name NAME] INPUT "
    "OUTPUT",
    {{"INPUT", "a scan: PNM, PAM, PNG, TIFF or JPEG, 8 or 16 bits; - reads standard input"},
     {"OUTPUT",
      "PGM image (plain unless --binary) written with every pixel below the threshold set to 0; "
      "- writes standard output"},
     {"--threshold T",
      "the threshold, a whole number (Otsu's threshold of the image unless given)"},
     {"--invert", "dark spots on a light background: every value v becomes MAX - v first"},
     {"--background RADIUS",
      "subtract the local background, a grey opening over squares of side 2 RADIUS + 1, "
      "before the threshold"},
     {"--channel C", "the channel of a colour scan to read: red, green, blue or luma"},
     {"--binary",
      "OUTPUT as a binary PGM (P5) with the same values and maximum grey level, when every "
      "value lies within 0 to 65535"},
     {"--name NAME", "the scan's name in messages (default: INPUT as given)"}},
    statustoolarge,
    statuswritefailed,
};

struct arguments {
  std::vector<const char*> paths;
  const char* name = nullptr;  // what messages call INPUT, when not its path
  bool given = false, inverted = false, binary = false;  // given: a threshold
  std::int32_t threshold = 0, backgroundradius = 0;
  colourpick channel = colourpick::none;
};

// Reads the options and operands into `a`; false, with the message, on a wrong option.
bool readarguments(int argc, char** argv, arguments& a) {
  auto& [paths, name, given, inverted, binary, threshold, backgroundradius, channel] = a;
  bool optionsended = false;
  for (int n = 1; n < argc; ++n) {
    const bool valued =
        std::strcmp(argv[n], "--threshold") == 0 || std::strcmp(argv[n], "--background") == 0 ||
        std::strcmp(argv[n], "--channel") == 0 || std::strcmp(argv[n], "--name") == 0;
    if (optionsended || std::strncmp(argv[n], "--", 2) != 0) {
      paths.push_back(argv[n]);
    } else if (argv[n][2] == 0) {
      optionsended = true;
    } else if (std::strcmp(argv[n], "--invert") == 0) {
      inverted = true;
    } else if (std::strcmp(argv[n], "--binary") == 0) {
      binary = true;
    } else if (!valued) {
      std::fprintf(stderr, "spotmask: unknown option %s\n", argv[n]);
      return false;
    } else if (n + 1 == argc) {
      std::fprintf(stderr, "spotmask: %s needs a value\n", argv[n]);
      return false;
    } else if (std::strcmp(argv[n], "--name") == 0) {
      name = argv[++n];
    } else if (std::strcmp(argv[n], "--channel") == 0) {
      if (!parsecolourpick(argv[++n], channel)) {
        std::fprintf(stderr, "spotmask: --channel takes red, green, blue or luma: %s\n", argv[n]);
        return false;
      }
    } else if (std::strcmp(argv[n], "--background") == 0) {
      if (!parseint32(argv[n + 1], backgroundradius) || backgroundradius < 1) {
        std::fprintf(stderr, "spotmask: --background must be a whole number from 1 to %d: %s\n",
                     INT32_MAX, argv[n + 1]);
        return false;
      }
      ++n;
    } else if (!parseint32(argv[++n], threshold)) {
      std::fprintf(stderr, "spotmask: --threshold must be a whole number of 32 bits: %s\n",
                   argv[n]);
      return false;
    } else {
      given = true;
    }
  }
  return true;
}

int run(int argc, char** argv) {
  arguments a;
  if (!readarguments(argc, argv, a)) return statususage;
  if (a.paths.size() != 2) {
    cli::usage();
    return statususage;
  }
  const char* input = a.paths[0];
  const char* output = a.paths[1];
  const bool inverted = a.inverted, binary = a.binary;
  std::int32_t threshold = a.threshold;

  imagefile image;
  const scanread loaded = readscan(input, image, a.channel, a.name);
  if (loaded.described) std::fputs(imageline(image.header).c_str(), stderr);
  if (loaded.status != imageload::ok) {
    cli::complain("%s", loaded.problem.c_str());
    return loaded.status == imageload::toolarge ? statustoolarge : statusbadinput;
  }

  if (inverted) spotmask::invert(image.pixels.get(), image.size(), image.header.maxgrey);
  if (a.backgroundradius > 0) {
    spotmask::subtractbackground(image.pixels.get(), image.rows, image.columns, a.backgroundradius);
  }
  if (!a.given) {
    threshold = spotmask::otsuthreshold(
        spotmask::withouthotlevels(spotmask::histogram(image.pixels.get(), image.size())));
  }
  std::fprintf(stderr, "spotmask: threshold %d\n", threshold);
  spotmask::applythreshold(image.pixels.get(), image.size(), threshold);

  textout out = createoutput(output);
  if (!out.isopen()) {
    std::fprintf(stderr, "spotmask: cannot write %s: %s\n", output, std::strerror(errno));
    return statuswritefailed;
  }
  if (binary)
    writeinttobinary(out, image.view(), image.rows, image.columns);
  else
    writeinttopgm(out, image.view(), image.rows, image.columns);
  if (!out.finish()) {
    std::fprintf(stderr, "spotmask: cannot write %s: %s\n", output, std::strerror(out.error()));
    return statuswritefailed;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
