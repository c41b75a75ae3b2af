#include "processes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "pipeline.h"

namespace processes {

namespace {

// The stop caught by catchstops, 0 while there is none.
volatile std::sig_atomic_t stopsignal = 0;

// The process a stop is sent on to as it is caught, 0 for none; a pid fits a sig_atomic_t.
volatile std::sig_atomic_t passto = 0;

void recordstop(int signal) {
  stopsignal = signal;
  const int saved = errno;  // the interrupted code may be about to read it
  if (passto > 0) ::kill(static_cast<pid_t>(passto), signal);
  errno = saved;
}

constexpr int stopsignals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr mode_t filemode = 0644;
constexpr int openflags = O_WRONLY | O_CREAT | O_TRUNC;

// Opens `path` for a child's stream, closed on exec in the parent's other children; -1 with
// errno set.
int openstream(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC, filemode);
}

// The file of a process's messages with its room held (a disk without it is ENOSPC), opened as
// openstream opens it; -1 with errno set.
int openmessages(const std::string& path) {
  const int fd = openstream(path, openflags);
  if (fd < 0 || holdroom(fd)) return fd;
  ::close(fd);
  errno = ENOSPC;
  return -1;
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

void passstopsto(pid_t pid) {
  passto = pid;
  if (pid > 0 && stopped()) ::kill(pid, stopsignal);
}

int caughtstop() {
  return stopsignal;
}

void endifstopped() {
  if (!stopped()) return;
  std::signal(stopsignal, SIG_DFL);
  std::raise(stopsignal);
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
