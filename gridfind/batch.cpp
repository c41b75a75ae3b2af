#include "batch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "chain.h"
#include "outdir.h"
#include "pipeline.h"
#include "processes.h"
#include "report.h"
#include "summary.h"

namespace gridfind {

namespace {

constexpr const char* extensions[] = {".pgm", ".pnm", ".ppm",  ".pbm", ".pam",
                                      ".png", ".tif", ".tiff", ".jpg", ".jpeg"};

bool isfolder(const std::string& path) {
  struct stat s;
  return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool samefile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

bool isscan(const std::string& path) {
  std::string lower = path;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* extension : extensions) {
    const std::string e = extension;
    if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> scansof(const std::vector<std::string>& operands) {
  std::vector<std::string> scans;
  for (const std::string& operand : operands) {
    if (!isfolder(operand)) {
      scans.push_back(operand);
      continue;
    }
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(operand.c_str())) {
      while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
      }
      ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = operand + "/" + name;
      if (isscan(path)) scans.push_back(path);
    }
  }
  return scans;
}

std::string scanname(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

share sharejobs(unsigned jobs, std::size_t scans) {
  if (scans >= 1 && scans < jobs) {
    const unsigned parallel = static_cast<unsigned>(scans);
    return {parallel, jobs / parallel};
  }
  return {jobs, 1};
}

int batchrun(const options& o, const installation& at) {
  const std::string made = makefolders(o.batch);
  if (!made.empty()) {
    say("cannot create " + o.batch);
    return 1;
  }
  const std::vector<std::string> scans = scansof(o.operands);
  if (scans.empty()) {
    say("no scan to find a grid in");
    return 1;
  }
  std::map<std::string, std::string> seen;
  std::vector<std::string> rows;
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    const std::string& file = scans[i];
    const std::string name = scanname(file);
    if (name.empty()) {
      say("a scan needs a name: " + file);
      return 1;
    }
    if (name == "summary.tsv" || name == "index.html") {
      say("a scan's folder would be the batch's " +
          std::string(name == "index.html" ? "report" : "summary") + ", " + o.batch + "/" + name +
          ": " + file);
      return 1;
    }
    const auto [earlier, isnew] = seen.emplace(name, file);
    if (!isnew) {
      say(samefile(earlier->second, file) ? file + " is given twice"
                                          : "two scans would share " + o.batch + "/" + name + ": " +
                                                earlier->second + " and " + file);
      return 1;
    }
    rows.push_back(o.batch + "/" + name + "/row.tsv");
    struct stat s;
    if (::stat(rows.back().c_str(), &s) != 0 || !S_ISREG(s.st_mode)) todo.push_back(i);
  }
  const std::size_t skipped = scans.size() - todo.size();
  if (skipped > 0) {
    tell(std::to_string(skipped) + " of " + std::to_string(scans.size()) +
         " scans already done, skipped");
  }
  const share shared = sharejobs(o.jobs, todo.size());
  if (!todo.empty()) {
    tell("finding the grids of " + std::to_string(todo.size()) + " scans, " +
         std::to_string(shared.parallel) + " at a time");
  }
  processes::children jobs;
  std::size_t next = 0, running = 0;
  std::string failure;
  while (!processes::stopped() && (next < todo.size() || running > 0)) {
    while (next < todo.size() && running < shared.parallel && !processes::stopped()) {
      const std::size_t i = todo[next++];
      options job = o;
      job.jobs = shared.each;
      job.batch.clear();
      job.operands.clear();
      job.row = rows[i];
      const std::string out = o.batch + "/" + scanname(scans[i]);
      if (jobs.fork([&] { return findgrid(job, at, scans[i], out); }, failure) < 0) {
        say(failure);
        return 1;
      }
      ++running;
    }
    processes::pipeend end;
    if (jobs.waitany(end) < 0) break;
    --running;
  }
  const std::string table = summary(rows);
  if (!writewhole(o.batch + "/summary.tsv", table)) {
    say("cannot write " + o.batch + "/summary.tsv");
    return 1;
  }
  if (!writewhole(o.batch + "/index.html", batchreport(o.batch, table))) {
    say("cannot write " + o.batch + "/index.html");
    return 1;
  }
  if (processes::stopped()) return 128 + processes::caughtstop();
  tell("summary of " + std::to_string(scans.size()) + " scans in " + o.batch + "/summary.tsv");
  const std::size_t failed = failures(table);
  if (failed == 0) return 0;
  say(std::to_string(failed) + " of " + std::to_string(scans.size()) + " scans without a grid");
  return 1;
}

}  // namespace gridfind
