// channelsum [--channel C] [--only N] [--name NAME]... [--] FILE... SUM
//
// Writes the sum of the channels of one slide (every page of each FILE, in order, all of one
// size) to SUM as a binary PGM, the image a grid common to them is found on: whole numbers,
// halved the fewest times that bring the sum of the channels' maximum grey levels to 65535 or
// below. With --only N, channel N alone.

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binarypgm.h"
#include "channelsum.h"
#include "cli.h"
#include "imageread.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;
constexpr int statusbadinput = 2;     // a FILE that cannot be read, channels of two sizes, a
                                      // negative sample, or --only beyond the channels
constexpr int statustoolarge = 3;     // an image cannot be held in memory
constexpr int statuswritefailed = 4;  // SUM cannot be created or written completely

const cli::program description = {
    "channelsum",
    "[--channel C] [--only N] [--name NAME]... [--] FILE... SUM",
    {{"FILE", "a channel, or several: every page of a TIFF (PNM, PAM, PNG, TIFF or JPEG)"},
     {"SUM", "written: the channels' sum as a binary PGM, - for standard output"},
     {"--channel C", "the channel of a colour FILE to read: red, green, blue or luma"},
     {"--only N", "channel N alone (from 1, every page counted), as it is"},
     {"--name NAME", "the name of the next FILE in messages, again for each FILE in order"},
     {"--", "ends the options: every later word is a path"}},
    statustoolarge,
    statuswritefailed,
    true,
};

struct arguments {
  std::vector<const char*> paths, names;
  colourpick pick = colourpick::none;
  std::size_t only = 0;  // 0: every channel
};

// What parseargs returns when the program goes on.
constexpr int proceed = -1;

// A whole number from 1, digits only.
bool parsechannel(const char* word, std::size_t& n) {
  n = 0;
  for (const char* c = word; *c != 0; ++c) {
    if (*c < '0' || *c > '9' || n > 1000000) return false;
    n = n * 10 + static_cast<std::size_t>(*c - '0');
  }
  return *word != 0 && n >= 1;
}

enum : int { opthelp = 256, optversion, optname, optchannel, optonly };

const option longoptions[] = {{"help", no_argument, nullptr, opthelp},
                              {"version", no_argument, nullptr, optversion},
                              {"name", required_argument, nullptr, optname},
                              {"channel", required_argument, nullptr, optchannel},
                              {"only", required_argument, nullptr, optonly},
                              {nullptr, 0, nullptr, 0}};

int parseargs(int argc, char** argv, arguments& a) {
  optind = 0;
  opterr = 0;
  for (int opt; (opt = getopt_long(argc, argv, ":", longoptions, nullptr)) != -1;) {
    switch (opt) {
      case opthelp:
        return cli::help();
      case optversion:
        return cli::showversion();
      case optname:
        a.names.push_back(optarg);
        break;
      case optchannel:
        if (!parsecolourpick(optarg, a.pick)) {
          cli::complain("--channel takes red, green, blue or luma");
          return statususage;
        }
        break;
      case optonly:
        if (!parsechannel(optarg, a.only)) {
          cli::complain("--only takes a channel, a whole number from 1");
          return statususage;
        }
        break;
      case ':':
        cli::complain("%s needs a value", argv[optind - 1]);
        return statususage;
      default:
        cli::complain("unknown option %s", argv[optind - 1]);
        return statususage;
    }
  }
  for (int n = optind; n < argc; ++n) a.paths.push_back(argv[n]);
  if (a.paths.size() < 2 || a.names.size() > a.paths.size() - 1) {
    cli::usage();
    return statususage;
  }
  return proceed;
}

// Every page of each file, of one size; statusok or the status, having said why not.
int readchannels(const arguments& a, std::vector<imagefile>& channels) {
  for (std::size_t k = 0; k + 1 < a.paths.size(); ++k) {
    const char* name = k < a.names.size() ? a.names[k] : a.paths[k];
    std::vector<imagefile> pages;
    const scanread load = readscanpages(a.paths[k], pages, a.pick, name);
    if (load.status != imageload::ok) {
      cli::complain("%s", load.problem.c_str());
      return load.status == imageload::toolarge ? statustoolarge : statusbadinput;
    }
    const imagefile& first = channels.empty() ? pages.front() : channels.front();
    if (pages.front().rows != first.rows || pages.front().columns != first.columns) {
      const char* firstname = a.names.empty() ? a.paths[0] : a.names[0];
      cli::complain("%s is %dx%d pixels but %s is %dx%d: the channels of one slide have one size",
                    name, pages.front().rows, pages.front().columns, firstname, first.rows,
                    first.columns);
      return statusbadinput;
    }
    for (imagefile& page : pages) channels.push_back(std::move(page));
  }
  if (a.only > channels.size()) {
    cli::complain("--only %zu: there are %zu channels", a.only, channels.size());
    return statusbadinput;
  }
  return statusok;
}

int run(int argc, char** argv) {
  arguments a;
  if (const int status = parseargs(argc, argv, a); status != proceed) return status;
  std::vector<imagefile> channels;
  if (const int status = readchannels(a, channels); status != statusok) return status;
  std::vector<const imagefile*> summed;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    if (a.only == 0 || a.only == k + 1) summed.push_back(&channels[k]);
  }
  channelsum::scale s;
  if (!channelsum::scaleof(summed, s)) {
    cli::complain("a negative sample: a sum of channels holds 0 and above");
    return statusbadinput;
  }
  const char* sumpath = a.paths.back();
  const std::int32_t rows = summed.front()->rows, columns = summed.front()->columns;
  textout out = createoutput(sumpath);
  writebinaryheader(out, columns, rows, s.maxgrey());
  std::vector<std::int32_t> row(static_cast<std::size_t>(columns));
  for (std::int32_t r = 0; r < rows; ++r) {
    channelsum::sumrow(summed, r, s.shift, row.data());
    writebinaryrow(out, row.data(), columns, s.maxgrey());
  }
  if (!cli::finishfile(out, sumpath)) return statuswritefailed;
  std::fprintf(stderr, "channelsum: %zu of %zu channels, %dx%d pixels, maximum grey level %d",
               summed.size(), channels.size(), rows, columns, s.maxgrey());
  if (s.shift > 0) std::fprintf(stderr, " (the sum halved %d times)", s.shift);
  std::fputc('\n', stderr);
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::guardedmain(argc, argv, description, run);
}
