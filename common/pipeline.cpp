/*
 * Runs pipes of child programs, or a function in a forked child, and reports how each ended. start
 * opens the files, forks one child a stage through startone and registers the pids with add, which
 * fork uses too. reapone takes whichever child ends next, finds its pipe through owners_ and
 * counts that pipe's left down. wait and waitany call it until a pipe has none left, then hand its
 * result over and forget its id. A stop request met while they wait ends every registered child,
 * not just the awaited pipe.
 */
#include "pipeline.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "processes.h"

namespace processes {

namespace {

constexpr mode_t filemode = 0644;

constexpr int exitnotrun = 127;  // a child whose program could not be run, as a shell says

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The descriptors a pipe's children get: -1 keeps the driver's own stream.
struct streams {
  int in = -1, out = -1, err = -1;
};

// In the child: dies with the driver, takes its streams and folder, runs the program; the
// reason it could not is written to `report` as an errno value.
[[noreturn]] void becomechild(pid_t driver, const stage& s, const streams& fds, int report) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != driver) ::_exit(exitnotrun);  // the driver died before the line above
  // An ignored signal stays ignored across exec, so without this a program could inherit that and
  // outlive a SIGTERM from stopall.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
  // The copies dup2 makes lose the close-on-exec flag, so they survive the exec while their
  // originals close. The folder changes only here, so the pipe's file paths are relative to the
  // driver's folder.
  if ((fds.in >= 0 && ::dup2(fds.in, 0) < 0) || (fds.out >= 0 && ::dup2(fds.out, 1) < 0) ||
      (fds.err >= 0 && ::dup2(fds.err, 2) < 0) ||
      (!s.folder.empty() && ::chdir(s.folder.c_str()) != 0)) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(exitnotrun);
  }
  // The pointers borrow the strings of s.command, which must hold at least one word.
  std::vector<char*> argv;
  for (const std::string& word : s.command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(exitnotrun);
}

// Forks a child that runs `s` on `fds`; the child's pid, or -1 with `error` set. A child that
// could not run the program has ended: its pid comes back with `error` and `why` set.
pid_t startone(const stage& s, const streams& fds, std::string& error, int& why) {
  // Carries the child's errno back. A successful exec closes the writing end, so the read below
  // blocks until the program is running or has failed to start.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot run ") + s.command[0] + ": " + std::strerror(errno);
    return -1;
  }
  std::fflush(nullptr);
  const pid_t driver = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) becomechild(driver, s, fds, report[1]);
  ::close(report[1]);
  int failure = pid < 0 ? errno : 0;
  // End of file means the exec succeeded. It shows only because the driver has closed its own
  // writing end first.
  if (pid > 0 && ::read(report[0], &failure, sizeof failure) <= 0) failure = 0;
  ::close(report[0]);
  why = failure;
  if (failure != 0) {
    error = "cannot run " + s.command[0] + ": " + std::strerror(failure);
    if (!s.folder.empty() && pid > 0) error += " (in " + s.folder + ")";
  }
  return pid;
}

void closeall(std::vector<int>& fds) {
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  fds.clear();
}

}  // namespace

children::~children() {
  stopall(SIGTERM);
}

int children::start(const pipe& p, std::string& error) {
  std::vector<int>
      opened;  // every descriptor of the driver's to close once the children have theirs
  // A failed open is recorded as -1 too, which the check before the first fork finds.
  auto openfile = [&](const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, filemode);
    if (fd < 0)
      error = "cannot " + std::string(flags == O_RDONLY ? "read " : "create ") + path + ": " +
              std::strerror(errno);
    opened.push_back(fd);
    return fd;
  };
  const int input = openfile(p.input.empty() ? "/dev/null" : p.input, O_RDONLY);
  // -2 means no output file was asked for, as against -1 for one that could not be created; the
  // last stage then keeps the driver's standard output.
  const int output = p.output.empty() ? -2 : openfile(p.output, O_WRONLY | O_CREAT | O_TRUNC);
  std::map<std::string, int> logs;
  bool full = false;
  for (const stage& s : p.stages) {
    // Stages naming the same log share one descriptor, since opening it again would truncate it.
    if (!s.errors.empty() && logs.count(s.errors) == 0) {
      logs[s.errors] = openfile(s.errors, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
      // A disk that cannot give the room now is full: the program may not be able to say so.
      if (logs[s.errors] >= 0 && !holdroom(logs[s.errors])) full = true;
    }
  }
  for (int fd : opened) {
    if (fd < 0) {
      closeall(opened);
      return -1;
    }
  }
  std::vector<pid_t> pids;
  int reading = input;
  bool ok = true;
  for (std::size_t i = 0; i < p.stages.size() && ok; ++i) {
    const stage& s = p.stages[i];
    int ends[2] = {-1, -1};
    const bool last = i + 1 == p.stages.size();
    if (!last && ::pipe2(ends, O_CLOEXEC) != 0) {
      error = "cannot make a pipe: " + std::string(std::strerror(errno));
      break;
    }
    opened.push_back(ends[0]);
    opened.push_back(ends[1]);
    // With three stages, the first reads the input and writes pipe A, the second reads A and
    // writes pipe B, and the third reads B and writes the output.
    streams fds{reading, last ? (output >= 0 ? output : -1) : ends[1], -1};
    if (!s.errors.empty()) fds.err = logs[s.errors];
    int why = 0;
    const pid_t pid = startone(s, fds, error, why);
    if (pid < 0) break;
    // A child that could not run its program is kept as well, so that it is reaped below.
    pids.push_back(pid);
    ok = error.empty();
    // The child holds the writing end now; the driver's copy would keep the reader from an end.
    ::close(ends[1]);
    // Marked so that closeall does not close a number that may have been reused since.
    opened.back() = -1;
    reading = ends[0];
  }
  // This must precede any waiting: while the driver held a reading end, a stage writing to a pipe
  // without a reader could block for ever.
  closeall(opened);
  const bool whole = pids.size() == p.stages.size();
  const int id = add(std::move(pids));
  for (const auto& log : logs) pipes_[id].logs.push_back(log.first);
  pipes_[id].end.full = full;
  if (!error.empty() || !whole) {
    if (error.empty()) error = "cannot run " + p.stages.front().command[0];
    // The stages already started are not signalled; they are left to end by themselves.
    while (pipes_[id].left > 0 && reapone()) {
    }
    pipes_.erase(id);
    return -1;
  }
  return id;
}

// True means the caller should test its condition again, even if nothing of its own was reaped;
// false means a stop or no child left to wait for.
bool children::reapone() {
  int status = 0;
  rusage usage{};
  const pid_t pid = ::wait4(-1, &status, 0, &usage);
  if (pid < 0) {
    if (errno == EINTR && !stopped()) return true;
    return false;
  }
  const auto owner = owners_.find(pid);
  if (owner == owners_.end()) return true;
  const auto [id, index] = owner->second;
  owners_.erase(owner);
  running& r = pipes_[id];
  const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  r.end.stages[index] = {status, cpu};
  // Stages run side by side, so two that use 3 s and 2 s give 5 s here, though wall may be near 3
  // s.
  r.end.cpu += cpu;
  if (--r.left == 0) {
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - r.started;
    r.end.wall = wall.count();
    for (const std::string& log : r.logs) releaseroom(log);
  }
  return true;
}

int children::add(std::vector<pid_t> pids) {
  running r;
  r.started = std::chrono::steady_clock::now();
  // Must happen before the next reaping, which drops the status of a pid it does not know.
  for (std::size_t i = 0; i < pids.size(); ++i) owners_[pids[i]] = {next_, i};
  r.end.stages.resize(pids.size());
  r.left = pids.size();
  r.pids = std::move(pids);
  pipes_[next_] = std::move(r);
  return next_++;
}

int children::fork(const std::function<int()>& body, std::string& error) {
  // The child flushes its streams too, so text still buffered here would be written twice.
  std::fflush(nullptr);
  const pid_t driver = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != driver) ::_exit(exitnotrun);
    // The parent's children are not this child's.
    owners_.clear();
    pipes_.clear();
    const int status = body();
    // _exit flushes nothing itself. It passes on only the low 8 bits of the status, so 256 would
    // arrive as 0.
    std::fflush(nullptr);
    ::_exit(status);
  }
  if (pid < 0) {
    error = std::string("cannot start a process: ") + std::strerror(errno);
    return -1;
  }
  return add({pid});
}

int children::waitany(pipeend& end) {
  while (!pipes_.empty()) {
    for (auto& [id, r] : pipes_) {
      if (r.left == 0) {
        // Copied because id refers into the entry about to be erased.
        const int done = id;
        end = std::move(r.end);
        pipes_.erase(done);
        return done;
      }
    }
    if (!reapone() || stopped()) {
      stopall(stopped() ? caughtstop() : SIGTERM);
      return -1;
    }
  }
  return -1;
}

// Children of other pipes reaped meanwhile are credited to those pipes. An unknown id and a stop
// both give an empty result.
pipeend children::wait(int id) {
  const auto found = pipes_.find(id);
  if (found == pipes_.end()) return {};
  while (pipes_[id].left > 0) {
    if (!reapone() || stopped()) {
      stopall(stopped() ? caughtstop() : SIGTERM);
      pipes_.erase(id);
      return {};
    }
  }
  pipeend end = std::move(pipes_[id].end);
  pipes_.erase(id);
  return end;
}

// Signals all children before reaping any, so they end together; it then blocks until the last has
// gone.
void children::stopall(int signal) {
  for (const auto& [pid, owner] : owners_) ::kill(pid, signal);
  while (!owners_.empty()) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) break;
    owners_.erase(pid);
  }
  owners_.clear();
  pipes_.clear();
}

// Reserves blocks without changing the file's size. Only a full disk counts as failure, so a file
// system that cannot reserve passes.
bool holdroom(int fd) {
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, messageroom) == 0 || errno != ENOSPC;
}

void releaseroom(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat s;
  // Truncating to the present size keeps the contents and gives back the room held beyond them.
  if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode)) (void)!::ftruncate(fd, s.st_size);
  ::close(fd);
}

// The child belongs to no children object, so the caller must wait for it. One that failed to run
// is reaped here, and errno is set last because waitpid may change it.
pid_t startchild(const std::vector<std::string>& command, int in, int out, int err) {
  std::string error;
  int why = 0;
  const pid_t pid = startone({command, "", ""}, {in, out, err}, error, why);
  if (why == 0) return pid;
  if (pid > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  errno = why;
  return -1;
}

bool failed(int status) {
  return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

// A child ended by SIGKILL, signal 9, gives 137.
int shellstatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string howended(int status) {
  if (!WIFSIGNALED(status)) return "failed with status " + std::to_string(shellstatus(status));
  // Gives "TERM" for SIGTERM, and null for a signal without a name, which is then told by number.
  const char* name = ::sigabbrev_np(WTERMSIG(status));
  return "was ended by " + (name != nullptr ? "SIG" + std::string(name)
                                            : "signal " + std::to_string(WTERMSIG(status)));
}

// A stage ended by SIGPIPE usually just lost its reader, so another failure is preferred: SIGPIPE,
// status 1, status 0 gives 1, while SIGPIPE, status 0 gives 0. Without a failure it is -1.
int blamed(const std::vector<ending>& stages) {
  int first = -1;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const int status = stages[i].status;
    if (!failed(status)) continue;
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)) return static_cast<int>(i);
    if (first < 0) first = static_cast<int>(i);
  }
  return first;
}

}  // namespace processes
