#include "slide.h"

#include <unistd.h>

#include <cstdlib>

#include "imageread.h"

namespace gridfind {

namespace {

// The image channelsum makes of a slide's channels, in the work folder.
constexpr const char* channelsname = "channels.pgm";

bool onpath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The scan's place in the work folder: a folder of its own, under its own name, so that the
// programs' messages name it as the user does.
std::string scanplace(const std::string& work, const std::string& image) {
  const std::string name = basename(image);
  const bool plain = !name.empty() && name != "-" && name != "." && name != "..";
  return work + "/scan/" + (plain ? name : "input");
}

}  // namespace

std::string basename(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

context contextof(const options& o, const installation& at, const std::string& work,
                  const std::string& image) {
  context x;
  x.bin = at.bin;
  x.work = work;
  x.jobs = o.jobs;
  x.hint = o.hint;
  x.inverted = o.invert;
  x.sizeplot = at.sizeplot;
  x.gnuplot = onpath("gnuplot");
  x.keep = o.keep;
  if (!o.threshold.empty()) x.mask = {"--threshold", o.threshold};
  x.channel = o.channel;
  x.shown = scanplace(work, image.empty() ? "sample.pgm" : image);
  // gridfit weighs each spot pixel by its grey value above the background, so dark spots are
  // made bright once, for every step but the picture.
  x.scan = o.invert ? work + "/inverted.pgm" : x.shown;
  x.drawn = x.shown;
  // The files of the slide's channels, until their pages are counted (setchannels).
  x.measured.push_back(x.shown);
  for (const std::string& file : o.with) x.measured.push_back(scanplace(work, file));
  return x;
}

std::optional<std::string> setchannels(const options& o, const std::vector<std::size_t>& pages,
                                       context& x) {
  std::size_t total = 0;
  for (std::size_t count : pages) total += count;
  if (o.gridon > total) {
    return "--gridon " + std::to_string(o.gridon) + ": the slide has " + std::to_string(total) +
           (total == 1 ? " channel" : " channels") +
           ", every page of the scan and of each --with file";
  }
  if (total == 1) {
    x.measured.clear();
    return std::nullopt;
  }
  if (o.invert) {
    return "--invert and a scan of " + std::to_string(total) +
           " pages: dark spots are taken on one channel only";
  }
  x.measurednames = {x.label};
  x.measurednames.insert(x.measurednames.end(), o.with.begin(), o.with.end());
  x.only = o.gridon;
  // Unless the channel is a file's first page, which every program reads as it is.
  x.summed = true;
  std::size_t first = 1;  // the first channel of file k
  for (std::size_t k = 0; k < pages.size(); first += pages[k++]) {
    if (x.only != first) continue;
    x.scan = x.measured[k];
    x.summed = false;
  }
  if (x.summed) x.scan = x.work + "/" + channelsname;
  // The picture shows what the grid was found on: a file's first page, the sum or a channel.
  x.drawn = x.scan;
  return std::nullopt;
}

std::optional<std::string> countpages(const options& o, const context& x,
                                      std::vector<std::size_t>& pages) {
  pages.assign(x.measured.size(), 1);
  for (std::size_t k = 0; k < x.measured.size(); ++k) {
    const std::string& name = k == 0 ? x.label : o.with[k - 1];
    const scanread counted = countscanpages(x.measured[k].c_str(), pages[k], name.c_str());
    if (counted.status != imageload::ok) return counted.problem;
  }
  return std::nullopt;
}

}  // namespace gridfind
