#include "processes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

#include "pipeline.h"

namespace processes {

namespace {

// The stop caught by catchstops, 0 while there is none.
volatile std::sig_atomic_t stopsignal = 0;

void recordstop(int signal) {
  stopsignal = signal;
}

constexpr int stopsignals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr mode_t filemode = 0644;
constexpr int openflags = O_WRONLY | O_CREAT | O_TRUNC;

// Opens `path` for a child's stream, closed on exec in the parent's other children; -1 with
// errno set.
int openstream(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC, filemode);
}

// The file of a job's messages with its room held (a disk without it is ENOSPC), opened as
// openstream opens it; -1 with errno set.
int openmessages(const std::string& path) {
  const int fd = openstream(path, openflags);
  if (fd < 0 || holdroom(fd)) return fd;
  ::close(fd);
  errno = ENOSPC;
  return -1;
}

pid_t start(const job& j) {
  int failure = 0;  // the errno of the first stream that could not be opened
  auto opened = [&failure](int fd) {
    if (fd < 0 && failure == 0) failure = errno;
    return fd;
  };
  const int in = opened(openstream("/dev/null", O_RDONLY));
  const int err = opened(openmessages(j.errors));
  const int out = j.output == j.errors ? err : opened(openstream(j.output, openflags));
  pid_t pid = -1;
  if (failure == 0) {
    pid = startchild(j.command, in, out, err);
    failure = errno;
  }
  for (int fd : {in, err, out == err ? -1 : out}) {
    if (fd >= 0) ::close(fd);
  }
  errno = failure;
  return pid;
}

}  // namespace

void catchstops() {
  struct sigaction action = {};
  action.sa_handler = recordstop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a process returns at the signal, so that the stop is seen.
  action.sa_flags = 0;
  for (int signal : stopsignals) sigaction(signal, &action, nullptr);
}

bool stopped() {
  return stopsignal != 0;
}

int caughtstop() {
  return stopsignal;
}

void endifstopped() {
  if (!stopped()) return;
  std::signal(stopsignal, SIG_DFL);
  std::raise(stopsignal);
}

bool runall(const std::vector<job>& jobs, unsigned parallel,
            const std::function<bool(std::size_t, int)>& done, std::string& error) {
  if (parallel == 0) parallel = 1;
  std::map<pid_t, std::size_t> running;  // each process's place in `jobs`
  std::size_t next = 0;
  bool startfailed = false;
  bool passedon = false;
  bool goon = true;  // as `done` last said
  while (next < jobs.size() || !running.empty()) {
    if (stopped() && !passedon) {
      for (const auto& [pid, index] : running) ::kill(pid, stopsignal);
      passedon = true;
      error = std::string("stopped by signal ") + std::to_string(stopsignal);
    }
    while (goon && !passedon && !startfailed && next < jobs.size() && running.size() < parallel) {
      pid_t pid = start(jobs[next]);
      if (pid < 0) {
        const int why = errno;
        error = why == ENOSPC ? "no room for the messages of " + jobs[next].command[0] + " in " +
                                    jobs[next].errors
                              : "cannot run " + jobs[next].command[0];
        error += std::string(": ") + std::strerror(why);
        startfailed = true;
        break;
      }
      running.emplace(pid, next);
      ++next;
    }
    if (running.empty()) break;
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      error =
          std::string("cannot wait for ") + jobs.front().command[0] + ": " + std::strerror(errno);
      return false;
    }
    auto found = running.find(pid);
    if (found == running.end()) continue;
    const job& ended = jobs[found->second];
    running.erase(found);
    releaseroom(ended.errors);
    if (!passedon && !done(ended.index, status)) goon = false;
  }
  return !startfailed && !passedon;
}

pid_t startpiped(const std::vector<std::string>& command, const std::string& errors, int& output) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  const int in = openstream("/dev/null", O_RDONLY);
  const int err = openmessages(errors);
  pid_t pid = -1;
  int failure = errno;
  if (in >= 0 && err >= 0) {
    pid = startchild(command, in, ends[1], err);
    failure = errno;
  }
  for (int fd : {in, err, ends[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (pid < 0) {
    ::close(ends[0]);
    errno = failure;
    return -1;
  }
  output = ends[0];
  return pid;
}

bool parseparallel(const char* text, unsigned& parallel) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 1 || n > mostparallel) return false;
  parallel = static_cast<unsigned>(n);
  return true;
}

int takeparallel(int argc, char** argv, unsigned& parallel) {
  if (argc > 2 && std::strcmp(argv[1], "-j") == 0) {
    return parseparallel(argv[2], parallel) ? 3 : -1;
  }
  parallel = processors();
  return 1;
}

unsigned processors() {
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<unsigned>(cores) : 1;
}

int wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace processes
