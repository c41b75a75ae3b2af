/*
 * Builds a distinct column name for each page of each file, in file and then page order, from the
 * cleaned file name and the page number.
 */
#include "channels.h"

#include <algorithm>

namespace gridfit {

namespace {

std::string stem(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot is no extension: ".tif" stays whole, while "a.b.tif" becomes "a.b".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (!kept) c = '_';
  }
  return name.empty() ? "channel" : name;
}

}  // namespace

std::vector<std::string> channelnames(const std::vector<std::string>& files,
                                      const std::vector<std::size_t>& pages) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < files.size(); ++k) {
    for (std::size_t page = 1; page <= pages[k]; ++page) {
      std::string name;
      if (files.size() == 1 && pages[k] > 1) {
        name = "page" + std::to_string(page);
      } else if (pages[k] > 1) {
        name = stem(files[k]) + "-p" + std::to_string(page);
      } else {
        name = stem(files[k]);
      }
      const std::string base = name;
      // Each try starts from `base` again, so a third "a" becomes "a-3" and not "a-2-3". The
      // search covers all names given so far, including a file whose own name is "a-2".
      for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n) {
        name = base + "-" + std::to_string(n);
      }
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace gridfit
