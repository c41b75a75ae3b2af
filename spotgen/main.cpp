// spotgen [--name value]... IMAGE TRUTH
//
// Writes a plain PGM image of a regular grid of spots, made from the options and the seed alone,
// and the true grid as text.

#include <cerrno>
#include <string>
#include <vector>

#include "cli.h"
#include "spotgen.h"
#include "textout.h"

namespace {

constexpr int statusok = 0;
constexpr int statususage = 1;        // a bad option, value or argument count
constexpr int statuswritefailed = 2;  // an output cannot be created or written completely
constexpr int statusnomemory = 3;

// The help lists the option table: "--name" and what it sets, after the two paths.
cli::program describe() {
  static std::vector<std::string> names;
  cli::program d = {
      "spotgen",
      "[--name value]... IMAGE TRUTH",
      {{"IMAGE", "plain PGM image written with the grid of spots"},
       {"TRUTH", "text file written with the periods, offsets, turn, grid lines and clutter"}},
      statusnomemory,
      statuswritefailed,
  };
  const std::vector<spotgen::helpline> lines = spotgen::optionhelp();
  names.clear();
  for (const spotgen::helpline& h : lines) names.push_back(std::string("--") + h.name);
  for (std::size_t k = 0; k < lines.size(); ++k)
    d.arguments.push_back({names[k].c_str(), lines[k].what});
  return d;
}

// Creates `path` and lets `fill` write into it; false, with the reason told, when the file
// cannot be created or not every byte reached it.
template <typename F>
bool writefile(const std::string& path, F fill) {
  textout out = textout::create(path.c_str());
  if (!out.isopen()) {
    cli::cannotwrite(path.c_str(), errno);
    return false;
  }
  fill(out);
  if (out.finish()) return true;
  cli::cannotwrite(path.c_str(), out.error());
  return false;
}

int run(int argc, char** argv) {
  spotgen::arguments a;
  std::string error;
  if (!spotgen::parseargs(argc, argv, a, error)) {
    cli::complain("%s", error.c_str());
    return statususage;
  }
  if (!writefile(a.image, [&](textout& out) { spotgen::writeimage(out, a.p); })) {
    return statuswritefailed;
  }
  if (!writefile(a.truth, [&](textout& out) { spotgen::writetruth(out, a.p); })) {
    return statuswritefailed;
  }
  if (!a.intensities.empty() &&
      !writefile(a.intensities, [&](textout& out) { spotgen::writeintensities(out, a.p); })) {
    return statuswritefailed;
  }
  return statusok;
}

}  // namespace

int main(int argc, char** argv) {
  const cli::program description = describe();
  return cli::guardedmain(argc, argv, description, run);
}
