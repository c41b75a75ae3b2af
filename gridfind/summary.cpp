/*
 * Turns the outcome of each scan into a tab-separated line and joins such lines under a header
 * into a batch's table. rootsummary() gathers the folders and hands their row paths to summary(),
 * which copies each file's bytes unparsed, so a row must be escaped and end in its line feed when
 * it is written. failures() reads the finished table back by column position.
 */
#include "summary.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "outfile.h"
#include "times.h"

namespace gridfind {

// summaryrow() and notrunrow() must both fill these fourteen columns in this order, and failures()
// relies on the status being the second.
const char* const summaryheader =
    "scan\tstatus\tmessage\tseconds\trowperiod\tcolumnperiod\trotation\tlines\tresidual\twarnings"
    "\tsize\tmodified\tchecksum\toptions\n";

namespace {

// The number of fields gridfit's own row holds: periods, rotation, lines, residual, warnings.
constexpr int measuredfields = 6;

std::string basename(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dirname(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Doubling the backslash keeps the result unambiguous: a real tab becomes \t, while a backslash
// followed by the letter t becomes \\t.
std::string escaped(const std::string& field) {
  std::string text;
  for (const char c : field) {
    switch (c) {
      case '\\':
        text += "\\\\";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      default:
        text += c;
    }
  }
  return text;
}

std::string summaryrow(const std::string& scan, int status, const std::string& message,
                       double seconds, const std::string& measured, const scanrecord& record) {
  // Five tabs bound six empty fields, so the record's columns stay in place; a measured row goes
  // in unescaped because its tabs are separators.
  const std::string fields = measured.empty() ? std::string(measuredfields - 1, '\t') : measured;
  return escaped(scan) + "\t" + std::to_string(status) + "\t" + escaped(message) + "\t" +
         milliseconds(seconds) + "\t" + fields + "\t" + record.size + "\t" + record.modified +
         "\t" + record.checksum + "\t" + escaped(record.options) + "\n";
}

// The empty status is not "0", so failures() counts this row.
std::string notrunrow(const std::string& scan) {
  return escaped(scan) + "\t\tnot run\t\t\t\t\t\t\t\t\t\t\t\n";
}

std::string summary(const std::vector<std::string>& rows) {
  std::string table = summaryheader;
  for (const std::string& row : rows) {
    std::ifstream in(row, std::ios::binary);
    if (!in) {
      // For root/a/row.tsv, dirname() gives root/a and basename() then gives a.
      table += notrunrow(basename(dirname(row)));
      continue;
    }
    std::ostringstream content;
    content << in.rdbuf();
    table += content.str();
  }
  return table;
}

std::string rootsummary(const std::string& root, const std::vector<std::string>& names) {
  // The set merges a name both given and found on disk, and sorts the rows; when root cannot be
  // opened, the given names alone remain.
  std::set<std::string> folders(names.begin(), names.end());
  if (DIR* listing = ::opendir(root.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      struct stat s;
      if (name != "." && name != ".." &&
          ::stat((root + "/" + name + "/" + rowfile).c_str(), &s) == 0 && S_ISREG(s.st_mode)) {
        folders.insert(name);
      }
    }
    ::closedir(listing);
  }
  std::vector<std::string> rows;
  for (const std::string& folder : folders) rows.push_back(root + "/" + folder + "/" + rowfile);
  return summary(rows);
}

std::size_t failures(const std::string& summary) {
  std::istringstream lines(summary);
  std::string line;
  std::getline(lines, line);
  std::size_t failed = 0;
  while (std::getline(lines, line)) {
    const std::size_t tab = line.find('\t');
    const std::size_t end = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (tab == std::string::npos || line.substr(tab + 1, end - tab - 1) != "0") ++failed;
  }
  return failed;
}

bool writewhole(const std::string& path, const std::string& content) {
  outfile out = outfile::open(path.c_str());
  if (!out.isopen()) return false;
  std::size_t written = 0;
  while (written < content.size()) {
    // write() may take only part of the content, so the loop resumes after the bytes written;
    // empty content skips it and commits an empty file.
    const ssize_t n = ::write(out.fd(), content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the output is discarded, the earlier file left as it was
    written += static_cast<std::size_t>(n);
  }
  return out.commit() == 0;
}

std::string firstline(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace gridfind
