#include "findgrid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "chain.h"
#include "endedcount.h"
#include "imageread.h"
#include "outdir.h"
#include "processes.h"
#include "slide.h"
#include "summary.h"

namespace gridfind {

namespace {

using clock = std::chrono::steady_clock;

double since(clock::time_point start) {
  const std::chrono::duration<double> took = clock::now() - start;
  return took.count();
}

// The logs in `work` that hold something, by name.
std::vector<std::string> logs(const std::string& work) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(work.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    struct stat s;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0 &&
        ::stat((work + "/" + name).c_str(), &s) == 0 && S_ISREG(s.st_mode) && s.st_size > 0) {
      names.push_back(name);
    }
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// Copies what `in` holds into `path`; false when it cannot be read or written, or a stop came.
// With `scansonly` the copy ends after the first bytes when they name no format the programs
// read, so that an endless stream of something else (/dev/zero) is refused at once rather than
// copied until the disk is full.
bool copyinto(int in, const std::string& path, bool scansonly = false) {
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  char buffer[1 << 16];
  bool ok = true;
  std::string head;  // the first two bytes, as formatof tells a format by them
  for (;;) {
    if (scansonly && head.size() == 2 && formatof(head) == scanformat::none) break;
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR && !processes::stopped()) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (::write(out, buffer, static_cast<std::size_t>(n)) != n) {
      ok = false;
      break;
    }
    head.append(buffer, std::min<std::size_t>(2 - head.size(), static_cast<std::size_t>(n)));
  }
  return ::close(out) == 0 && ok;
}

// Whether the first bytes of the file at `path` name a format the programs read.
bool knownformat(const std::string& path) {
  char head[2];
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const ssize_t n = ::read(in, head, sizeof head);
  ::close(in);
  return n > 0 && formatof(std::string_view(head, static_cast<std::size_t>(n))) != scanformat::none;
}

bool copyinput(const std::string& path) {
  return copyinto(STDIN_FILENO, path, true);
}

bool copyfile(const std::string& from, const std::string& path) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const bool copied = copyinto(in, path);
  ::close(in);
  return copied;
}

// One run of the chain into an output folder, and everything it must undo when it stops.
class scanrun {
 public:
  scanrun(const options& o, const installation& at, const std::string& out, const batchjob* job)
      : o_(o), at_(at), out_(out), job_(job), times_(o.times), chain_(x_, times_) {}
  ~scanrun() { cleanup(); }

  int run(const std::string& image);

 private:
  int fail(const std::string& message);
  // Draws WORK/failed.png when gridfit found no grid and said why.
  void drawfailure();
  int stopped();
  void startjob(const std::string& image);
  // The row (unless `rowed` is false) and the last word of a batch's or a workflow's job.
  void endofscan(int status, const std::string& message, bool rowed = true);
  // The scan in WORK/scan as the user gave it, read by the programs as they are: a second link
  // to the file (or a copy), so that a scan replaced meanwhile does not change under the run;
  // nothing or the failure.
  std::optional<std::string> takescan(const std::string& image);
  // Makes and locks the output folder and makes a fresh work folder in it; nothing, or the
  // status the run ends with (a failure, a stop, or a batch's scan another run has done).
  std::optional<int> openfolders();
  // The scan given: a sample that spotgen makes when `given` is empty, standard input for "-",
  // else the file; sets `image` to the path the chain reads and adds a sample's files to
  // `results`; nothing or the failure.
  std::optional<std::string> takeinput(const std::string& given, std::string& image,
                                       std::vector<std::string>& results);
  // Publishes `results` from the work folder, records the times of the publishing and of the
  // whole run, and says the run is done.
  int publishresults(const std::vector<std::string>& results, clock::time_point wholerun,
                     double wholeruncpu);
  void cleanup();
  // Whether the scan given is the file it was when the run began: a scan replaced or written
  // while the programs read it would give results of two scans.
  bool unchanged() const;

  const options& o_;
  const installation& at_;
  std::string out_;
  const batchjob* job_;
  timesfile times_;
  context x_;
  runner chain_;
  int lock_ = -1;
  bool kept_ = false;
  bool cleaned_ = false;
  std::string work_;
  std::string scanpath_;  // the scan given, when it is a file
  struct stat scanfile_ = {};
  std::string checksum_;  // of the scan as the programs read it, for a job's row
  // A batch job's: its scan's name, its start, its log and the batch's error stream.
  std::string scanname_;
  clock::time_point scanstart_;
  std::string joblog_;
  int batcherrors_ = -1;
};

void scanrun::drawfailure() {
  // gridfit said why it found no grid, and no later attempt found one.
  const std::string reason = work_ + "/reason.txt", grid = work_ + "/grid.txt";
  if (processes::stopped() || ::access(reason.c_str(), F_OK) != 0 ||
      ::access(grid.c_str(), F_OK) == 0) {
    return;
  }
  // The picture is a help to see why: a picture that cannot be drawn leaves the failure as it is.
  if (chain_.runstep(failedpicture())) ::unlink((work_ + "/" + failedpicturename).c_str());
}

int scanrun::fail(const std::string& message) {
  if (processes::stopped()) return stopped();
  if (lock_ >= 0 && !work_.empty()) {
    const bool drawn = ::access((work_ + "/" + failedpicturename).c_str(), F_OK) == 0;
    const std::string unshown = showfailure(out_, work_);
    if (!unshown.empty()) say(unshown);
    if (drawn && unshown.empty()) {
      tell("what was found is drawn in " + out_ + "/" + failedpicturename);
    }
  }
  struct stat s;
  if (o_.keep && lock_ >= 0 && !work_.empty() && ::lstat(work_.c_str(), &s) == 0) {
    chain_.stopall();
    const std::string unkept = keepwork(out_, work_, kept_);
    if (!unkept.empty()) say(unkept);
  }
  // A program that ran out of space could not say so in its log, which is on that disk too.
  struct statvfs disk;
  // Or it said so, and the space went with its temporary files.
  const bool full = lock_ >= 0 && (chain_.outofspace() ||
                                   (::statvfs(out_.c_str(), &disk) == 0 && disk.f_bavail == 0));
  // The last line, the row and a batch's last word carry the reason that the lines before said,
  // so that the one line a user or a script reads says why. A full disk is the reason then: the
  // program's own words only name the file of the work folder it could not write.
  const std::string& reason = chain_.reason();
  const std::string why = reason.empty() ? message : message + " (" + reason + ")";
  const std::string said = full ? message + ": no space left on the disk of " + out_ : why;
  say(said);
  endofscan(1, said);
  return 1;
}

int scanrun::stopped() {
  cleanup();
  return 128 + processes::caughtstop();
}

void scanrun::startjob(const std::string& image) {
  scanname_ = basename(image);
  scanstart_ = clock::now();
  makefolders(out_);
  // A new file of this run's, which becomes OUTDIR/gridfind.log once the run holds the folder:
  // a run locked out of it leaves the running one's log alone.
  joblog_ = out_ + "/.gridfind." + std::to_string(::getpid()) + ".log";
  const int log = ::open(joblog_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  batcherrors_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (log < 0) {
    joblog_.clear();
    return;
  }
  // Held while the job runs: a log left by a job killed from outside is cleared by a later run.
  ::flock(log, LOCK_EX);
  std::fflush(stderr);
  ::dup2(log, 2);
  ::close(log);
}

void scanrun::endofscan(int status, const std::string& message, bool rowed) {
  if (scanname_.empty()) return;
  const std::string measured = status == 0 ? firstline(out_ + "/gridfit-row.tsv") : "";
  // A job locked out of its folder leaves the row to the run that holds it.
  if (lock_ >= 0 && rowed) {
    scanrecord record;
    if (!scanpath_.empty()) {
      if (checksum_.empty() && !x_.shown.empty()) checksum_ = checksumof(x_.shown);
      record = recordof(scanfile_, checksum_, o_);
    }
    writewhole(o_.row, summaryrow(scanname_, status, message, since(scanstart_), measured, record));
  }
  const std::string how = rowed ? "done" : "done by another gridfind";
  const std::string last = oneline(scanname_ + ": " + (message.empty() ? how : message)) + "\n";
  const bool told = !message.empty() || talking() != talk::quiet;
  const auto tell = [&](const std::string& said) {
    if (batcherrors_ >= 0 && told) (void)!::write(batcherrors_, said.data(), said.size());
  };
  const bool counted =
      job_ != nullptr && job_->ended != nullptr && job_->ended->end([&](unsigned ended) {
        tell("gridfind: " + std::to_string(ended) + " of " + std::to_string(job_->of) + ": " +
             last);
      });
  if (!counted) tell("gridfind: " + last);
}

void scanrun::cleanup() {
  if (cleaned_) return;
  cleaned_ = true;
  chain_.stopall();
  if (!work_.empty() && !kept_) {
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
    ::unlink((work_ + ".files").c_str());
  }
  if (!joblog_.empty()) {
    std::fflush(stderr);
    if (lock_ >= 0) {
      std::rename(joblog_.c_str(), (out_ + "/gridfind.log").c_str());
    } else {
      ::unlink(joblog_.c_str());
    }
  }
  if (batcherrors_ >= 0) {
    ::dup2(batcherrors_, 2);
    ::close(batcherrors_);
    batcherrors_ = -1;
  }
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

bool scanrun::unchanged() const {
  if (scanpath_.empty()) return true;
  struct stat now;
  return ::stat(scanpath_.c_str(), &now) == 0 && now.st_dev == scanfile_.st_dev &&
         now.st_ino == scanfile_.st_ino && now.st_size == scanfile_.st_size &&
         now.st_mtim.tv_sec == scanfile_.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == scanfile_.st_mtim.tv_nsec;
}

std::optional<std::string> scanrun::takescan(const std::string& image) {
  // Further channels lie beside the scan under their own names, each once.
  for (std::size_t k = 1; k < x_.measured.size(); ++k) {
    const std::string& file = o_.with[k - 1];
    const auto before = x_.measured.begin() + static_cast<std::ptrdiff_t>(k);
    if (std::find(x_.measured.begin(), before, x_.measured[k]) != before) {
      return "two channels named " + basename(file) + ": give each channel a name of its own";
    }
    if (::link(file.c_str(), x_.measured[k].c_str()) != 0 && !copyfile(file, x_.measured[k])) {
      return "cannot use " + file;
    }
    if (!knownformat(x_.measured[k])) return notascan(file);
  }
  if (image == x_.shown) return std::nullopt;
  if (::link(image.c_str(), x_.shown.c_str()) == 0 || copyfile(image, x_.shown)) {
    return std::nullopt;
  }
  return "cannot use " + x_.label;
}

std::optional<int> scanrun::openfolders() {
  const std::string made = makefolders(out_);
  if (!made.empty()) return fail("cannot create " + out_ + ": " + made);
  std::string failure;
  lock_ = lockfolder(out_, failure, job_ != nullptr);
  if (lock_ < 0) return fail(failure);
  if (job_ != nullptr && job_->done()) {
    endofscan(0, "", false);
    // The folder, its log among them, is the other run's.
    ::close(lock_);
    lock_ = -1;
    return 0;
  }
  clearleftovers(out_);
  work_ = workfolder(out_);
  std::error_code ignored;
  std::filesystem::remove_all(work_, ignored);
  if (::mkdir(work_.c_str(), 0777) != 0 || ::mkdir((work_ + "/sets").c_str(), 0777) != 0 ||
      ::mkdir((work_ + "/scan").c_str(), 0777) != 0) {
    return fail("cannot create a work folder in " + out_);
  }
  if (processes::stopped()) return stopped();
  return std::nullopt;
}

std::optional<std::string> scanrun::takeinput(const std::string& given, std::string& image,
                                              std::vector<std::string>& results) {
  image = given;
  x_.label = given;
  if (image.empty()) {
    tell("making a sample scan with spotgen: " + out_ + "/sample.pgm");
    if (const auto sample = chain_.runstep(samplestep())) return sample;
    image = work_ + "/sample.pgm";
    x_.label = "sample.pgm";
    results = {"sample.pgm", "sample-truth.txt"};
  } else if (image == "-") {
    image = x_.shown;
    x_.label = "standard input";
    if (!copyinput(image)) return "cannot read standard input";
  } else {
    if (::stat(image.c_str(), &scanfile_) != 0 || !S_ISREG(scanfile_.st_mode) ||
        ::access(image.c_str(), R_OK) != 0) {
      return "cannot read " + image;
    }
    scanpath_ = image;
  }
  return std::nullopt;
}

int scanrun::publishresults(const std::vector<std::string>& results, clock::time_point wholerun,
                            double wholeruncpu) {
  const clock::time_point publishing = clock::now();
  const double publishingcpu = cpuseconds();
  if (processes::stopped()) return stopped();
  const std::string unpublished = publish(out_, work_, results, o_.keep, kept_);
  if (!unpublished.empty()) return fail(unpublished);
  if (!kept_ && !std::filesystem::exists(work_)) work_.clear();
  if (!times_.record("publish", since(publishing), cpuseconds() - publishingcpu) ||
      !times_.record("total", since(wholerun), cpuseconds() - wholeruncpu)) {
    return fail("cannot append to the times file");
  }
  endofscan(0, "");
  tell("done in " + std::to_string(static_cast<long long>(since(wholerun) * 1000)) +
       " ms: the grid is in " + out_ + "/grid.txt");
  return 0;
}

int scanrun::run(const std::string& given) {
  if (!o_.row.empty()) startjob(given);
  if (const auto ended = openfolders()) return *ended;
  // The programs' temporary folders go into the work folder: cleared with it, whatever TMPDIR
  // holds.
  char real[PATH_MAX];
  if (::realpath(work_.c_str(), real) != nullptr) ::setenv("TMPDIR", real, 1);
  const clock::time_point wholerun = clock::now();
  const double wholeruncpu = cpuseconds();

  x_ = contextof(o_, at_, work_, given);
  std::vector<std::string> results;
  std::string image;
  if (const auto unreadable = takeinput(given, image, results)) return fail(*unreadable);
  const clock::time_point converting = clock::now();
  const double convertingcpu = cpuseconds();
  if (const auto unusable = takescan(image)) return fail(*unusable);
  if (!knownformat(x_.shown)) return fail(notascan(x_.label));
  std::vector<std::size_t> pages;
  if (const auto uncounted = countpages(o_, x_, pages)) return fail(*uncounted);
  if (const auto refused = setchannels(o_, pages, x_)) return fail(*refused);
  if (!times_.record("takescan", since(converting), cpuseconds() - convertingcpu))
    return fail("cannot append to the times file");

  if (const auto stop = chain_.run()) {
    drawfailure();
    return fail(*stop);
  }
  for (const char* name :
       {"grid.json", "spots.tsv", "clutter.tsv", "lattice.txt", "gridfit-row.tsv", "curves.txt",
        "grid-svm.txt", "grid.png", "sizes.png"}) {
    results.push_back(name);
  }
  for (const std::string& log : logs(work_)) results.push_back(log);
  if (!unchanged()) return fail(x_.label + " changed while gridfind read it: run again");
  // Before the work folder and the scan's link in it go with the publishing.
  if (!o_.row.empty()) checksum_ = checksumof(x_.shown);
  return publishresults(results, wholerun, wholeruncpu);
}

}  // namespace

int findgrid(const options& o, const installation& at, const std::string& image,
             const std::string& out, const batchjob* job) {
  scanrun run(o, at, out, job);
  return run.run(image);
}

int printsteps(const options& o, const installation& at, const std::string& image,
               const std::string& out) {
  context x = contextof(o, at, workfolder(out), image);
  // As a run names the scan, for the picture's caption.
  x.label = image.empty() ? "sample.pgm" : image == "-" ? "standard input" : image;
  // The channels as the files given have them now; standard input, the sample and a file that
  // cannot be read count as one.
  std::vector<std::size_t> pages(x.measured.size(), 1);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::string& file = k == 0 ? image : o.with[k - 1];
    if (file.empty() || file == "-") continue;
    if (countscanpages(file.c_str(), pages[k]).status != imageload::ok) pages[k] = 1;
  }
  if (const auto refused = setchannels(o, pages, x)) {
    say(*refused);
    return 1;
  }
  std::string lines = "mkdir -p -- " + shellquoted(x.work + "/sets") + "\nmkdir -p -- " +
                      shellquoted(x.work + "/scan") + "\n";
  std::string source = image;
  if (image.empty()) {
    lines += shellline(samplestep(), x) + "\n";
    source = x.work + "/sample.pgm";
  } else if (image == "-") {
    source = x.shown;
    lines += "cat > " + shellquoted(source) + "\n";
  }
  if (source != x.shown && !source.empty()) {
    lines += "ln -- " + shellquoted(source) + " " + shellquoted(x.shown) + " || cp -- " +
             shellquoted(source) + " " + shellquoted(x.shown) + "\n";
  }
  // The further channels beside the scan, as a run links them.
  for (std::size_t k = 1; k < x.measured.size(); ++k) {
    const std::string from = shellquoted(o.with[k - 1]), to = shellquoted(x.measured[k]);
    lines += "ln -- " + from + " " + to + " || cp -- " + from + " " + to + "\n";
  }
  for (const step& s : chain()) {
    if (s.mode == how::finish || s.mode == how::tell) continue;
    if ((s.condition == when::inverted && !x.inverted) ||
        (s.condition == when::summed && !x.summed) ||
        (s.condition == when::gnuplot && !x.gnuplot)) {
      continue;
    }
    lines += shellline(s, x) + "\n";
    if (s.mode == how::fit) {
      context local = x;
      local.mask.insert(local.mask.end(), {"--background", backgroundradius});
      lines += "[ $? -ne " + std::to_string(gridfitmerged) + " ] || " + shellline(s, local) + "\n";
    }
  }
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace gridfind
