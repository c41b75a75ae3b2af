#include "batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>

#include "chain.h"
#include "endedcount.h"
#include "outdir.h"
#include "pipeline.h"
#include "processes.h"
#include "report.h"
#include "slide.h"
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

// Why the entry `name` of a folder, at `path`, is not taken for a scan; "" when it is one.
std::string whynotascan(const std::string& path, const std::string& name) {
  if (name[0] == '.') return "a hidden file";
  if (isfolder(path)) return "a folder: a batch takes the scans of the folders it is given only";
  if (isscan(path)) return "";
  std::string known;
  for (const char* extension : extensions)
    known += std::string(known.empty() ? "" : " ") + extension;
  return "its name ends in none of " + known;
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

scanlist scansof(const std::vector<std::string>& operands) {
  scanlist list;
  for (const std::string& operand : operands) {
    if (!isfolder(operand)) {
      list.scans.push_back(operand);
      continue;
    }
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(operand.c_str())) {
      while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = operand + "/" + name;
      const std::string why = whynotascan(path, name);
      if (why.empty()) {
        list.scans.push_back(path);
      } else {
        list.others.push_back({path, why});
      }
    }
  }
  return list;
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

namespace {

// The list of the files a batch left out, "path<TAB>reason" under a header.
constexpr const char* notscansfile = "notscans.tsv";
constexpr const char* notscansheader = "file\treason\n";

std::string parentof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The files left out of the batches on `root`: those of the earlier list in folders this run
// did not look through, and this run's.
std::string notscanstable(const std::string& root, const std::vector<std::string>& operands,
                          const std::vector<notscan>& others) {
  std::set<std::string> looked, rows;
  for (const std::string& operand : operands) {
    if (isfolder(operand)) looked.insert(operand);
  }
  std::ifstream earlier(root + "/" + notscansfile, std::ios::binary);
  std::string line;
  std::getline(earlier, line);
  while (std::getline(earlier, line)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos && looked.count(parentof(line.substr(0, tab))) == 0) {
      rows.insert(line + "\n");
    }
  }
  for (const notscan& n : others) rows.insert(escaped(n.path) + "\t" + escaped(n.reason) + "\n");
  std::string table = notscansheader;
  for (const std::string& row : rows) table += row;
  return table;
}

// The lock on the root folder of a batch, while its summary is read and written: a batch
// writing it waits for another that is.
class rootlock {
 public:
  explicit rootlock(const std::string& root)
      : fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR && !processes::stopped()) {
    }
  }
  ~rootlock() {
    if (fd_ >= 0) ::close(fd_);
  }
  rootlock(const rootlock&) = delete;
  rootlock& operator=(const rootlock&) = delete;

 private:
  int fd_;
};

// Refuses a scan that a batch could not tell apart from another: "" or the reason.
std::string refusal(const std::string& root, const std::string& file,
                    std::map<std::string, std::string>& seen) {
  const std::string name = scanname(file);
  if (name.empty()) return "a scan needs a name: " + file;
  if (name == "summary.tsv" || name == "index.html") {
    return "a scan's folder would be the batch's " +
           std::string(name == "index.html" ? "report" : "summary") + ", " + root + "/" + name +
           ": " + file;
  }
  const auto [earlier, isnew] = seen.emplace(name, file);
  if (isnew) return "";
  return samefile(earlier->second, file) ? file + " is given twice"
                                         : "two scans would share " + root + "/" + name + ": " +
                                               earlier->second + " and " + file;
}

// A batch's scans, their names in the root and their rows.
struct batchplan {
  scanlist listed;
  std::vector<std::string> names, rows;
};

// The scans of o.operands, each with a folder of its own in the root, having named the files
// that are not scans; "" or why the batch cannot run.
std::string planbatch(const options& o, batchplan& plan) {
  plan.listed = scansof(o.operands);
  if (plan.listed.scans.empty()) return "no scan to find a grid in";
  std::map<std::string, std::string> seen;
  for (const std::string& file : plan.listed.scans) {
    const std::string refused = refusal(o.batch, file, seen);
    if (!refused.empty()) return refused;
    plan.names.push_back(scanname(file));
    plan.rows.push_back(o.batch + "/" + plan.names.back() + "/" + rowfile);
  }
  for (const notscan& n : plan.listed.others) tell(n.path + " is not a scan: " + n.reason);
  return "";
}

// The places in the plan of the scans to run, having said why a scan done before runs again
// and how many are skipped.
std::vector<std::size_t> scanstodo(const options& o, const batchplan& plan) {
  const std::vector<std::string>& scans = plan.listed.scans;
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    const std::string why = stale(plan.rows[i], scans[i], o);
    if (why.empty()) continue;
    todo.push_back(i);
    if (why != "has no row") tell(scans[i] + ": " + why + ", run again");
  }
  const std::size_t skipped = scans.size() - todo.size();
  if (skipped > 0) {
    tell(std::to_string(skipped) + " of " + std::to_string(scans.size()) +
         " scans already done, skipped");
  }
  return todo;
}

// Runs the scans of `todo`, each in a process of its own, sharing o.jobs among them, until all
// have ended or the batch is stopped; "" or why a scan's process could not start.
std::string runscans(const options& o, const installation& at, const batchplan& plan,
                     const std::vector<std::size_t>& todo) {
  const share shared = sharejobs(o.jobs, todo.size());
  if (!todo.empty()) {
    tell("finding the grids of " + std::to_string(todo.size()) + " scans, " +
         std::to_string(shared.parallel) + " at a time");
  }
  const endedcount ended;
  processes::children jobs;
  std::map<int, std::size_t> scanof;  // the scan of each job running
  std::size_t next = 0, running = 0;
  std::string failure;
  while (!processes::stopped() && (next < todo.size() || running > 0)) {
    while (next < todo.size() && running < shared.parallel && !processes::stopped()) {
      const std::size_t i = todo[next++];
      options job = o;
      job.jobs = shared.each;
      job.batch.clear();
      job.operands.clear();
      job.row = plan.rows[i];
      const std::string& scan = plan.listed.scans[i];
      const std::string out = o.batch + "/" + plan.names[i];
      const batchjob counted = {&ended, todo.size(),
                                [&] { return stale(plan.rows[i], scan, o).empty(); }};
      const int id = jobs.fork([&] { return findgrid(job, at, scan, out, &counted); }, failure);
      if (id < 0) return failure;
      scanof[id] = i;
      ++running;
    }
    processes::pipeend end;
    const int id = jobs.waitany(end);
    if (id < 0) break;
    --running;
    // A job ended from outside (the system out of memory, a kill) could write no row: its scan
    // is not run, and runs again on resume.
    const int status = end.stages.front().status;
    if (WIFSIGNALED(status) && !processes::stopped()) {
      say(basename(plan.listed.scans[scanof[id]]) + ": its run " + processes::howended(status) +
          ": run the batch again to find its grid");
    }
    scanof.erase(id);
  }
  return "";
}

// Writes the root's summary of every scan's row (into `table` too), its index.html and its
// list of the files that are not scans, under the root's lock; "" or what cannot be written.
std::string writeroot(const options& o, const batchplan& plan, std::string& table) {
  const rootlock held(o.batch);
  table = rootsummary(o.batch, plan.names);
  if (!writewhole(o.batch + "/summary.tsv", table))
    return "cannot write " + o.batch + "/summary.tsv";
  const std::string others = notscanstable(o.batch, o.operands, plan.listed.others);
  if (!writewhole(o.batch + "/index.html", batchreport(o.batch, table, others))) {
    return "cannot write " + o.batch + "/index.html";
  }
  if (!writewhole(o.batch + "/" + notscansfile, others)) {
    return "cannot write " + o.batch + "/" + notscansfile;
  }
  return "";
}

}  // namespace

int batchrun(const options& o, const installation& at) {
  const std::string made = makefolders(o.batch);
  if (!made.empty()) {
    say("cannot create " + o.batch);
    return 1;
  }
  batchplan plan;
  if (const std::string refused = planbatch(o, plan); !refused.empty()) {
    say(refused);
    return 1;
  }
  const std::vector<std::size_t> todo = scanstodo(o, plan);
  if (const std::string failure = runscans(o, at, plan, todo); !failure.empty()) {
    say(failure);
    return 1;
  }
  std::string table;
  if (const std::string unwritten = writeroot(o, plan, table); !unwritten.empty()) {
    say(unwritten);
    return 1;
  }
  if (processes::stopped()) return 128 + processes::caughtstop();
  tell("summary of " + std::to_string(std::count(table.begin(), table.end(), '\n') - 1) +
       " scans in " + o.batch + "/summary.tsv");
  const std::size_t failed = failures(summary(plan.rows));
  if (failed == 0) return 0;
  const std::size_t scans = plan.listed.scans.size();
  say(std::to_string(failed) + " of " + std::to_string(scans) + " scans without a grid");
  return 1;
}

}  // namespace gridfind
