#pragma once
// Pipes of programs run by a driver, in the foreground or beside other steps: each program's
// error stream into a log of its own, every process's end time and CPU time kept as it is
// reaped, and the program to blame when a pipe fails.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace processes {

// One program of a pipe: its argv (found on PATH when argv[0] holds no slash), the folder it
// runs in ("" for the current one) and the file its error stream goes to ("" for the driver's
// own error stream). Two programs of one pipe with the same log share it.
struct stage {
  std::vector<std::string> command;
  std::string errors;
  std::string folder;
};

// Programs connected by pipes: the first reads `input` (/dev/null when empty), the last writes
// `output` (the driver's standard output when empty).
struct pipe {
  std::vector<stage> stages;
  std::string input;
  std::string output;
};

// How one process ended: its wait status, and its user and system CPU seconds.
struct ending {
  int status = 0;
  double cpu = 0;
};

// The end of a pipe: its processes' endings in the order of its stages, the wall seconds from
// its start to the end of its last process, and their CPU seconds added up.
struct pipeend {
  std::vector<ending> stages;
  double wall = 0;
  double cpu = 0;
  bool full = false;  // a log found no room on its disk as the pipe started
};

// The children of a driver. Every child gets SIGKILL when the driver dies, however it dies, so
// that no program of a killed run lives on; the driver's descriptors are never inherited.
class children {
 public:
  children() = default;
  children(const children&) = delete;
  children& operator=(const children&) = delete;
  // Children still running are stopped with SIGTERM and waited for.
  ~children();

  // Starts the pipe; returns its number, or -1 with `error` saying why (a log that cannot be
  // created, a program that cannot be run), nothing of it left running.
  int start(const pipe& p, std::string& error);

  // Forks a child that runs `body` and ends with the status it returns, as a pipe of one stage
  // (for work of the driver's own that runs beside other work); -1 with `error` set.
  int fork(const std::function<int()>& body, std::string& error);

  // Waits for any pipe to end and returns its number with its end in `end`; -1 when none is
  // running or a stop came (handled as wait does).
  int waitany(pipeend& end);

  // Waits for every process of pipe `id` and returns how they ended. A stop caught by
  // catchstops() while waiting is passed on to every child, all of them are waited for, and the
  // result is then empty (stopped() tells why).
  pipeend wait(int id);

  // Sends `signal` to every running child and waits for all of them.
  void stopall(int signal);

 private:
  struct running {
    std::vector<pid_t> pids;
    std::chrono::steady_clock::time_point started;
    pipeend end;
    std::size_t left = 0;
    std::vector<std::string> logs;  // the error streams' files, their room given back at the end
  };
  // Reaps one child, any of them; false when there was none or a stop came.
  bool reapone();
  // Registers the processes of a new pipe and returns its number.
  int add(std::vector<pid_t> pids);

  std::map<int, running> pipes_;
  std::map<pid_t, std::pair<int, std::size_t>> owners_;  // process to its pipe and stage
  int next_ = 0;
};

// The room a file of a program's messages holds on its disk: taken as the program starts and
// given back when it ends, so that a program that stops for want of space can still say so.
constexpr off_t messageroom = 16384;

// Takes messageroom bytes of the disk for the file open on `fd`, beyond its length; false only
// when the disk has no such room (a file system that cannot take room ahead is left as it is).
bool holdroom(int fd);

// Gives back the room of the file at `path` beyond what was written into it.
void releaseroom(const std::string& path);

// Starts `command` (found on PATH when argv[0] holds no slash) on the descriptors given (-1
// keeps the caller's stream) in a child that dies with the caller; the pid, or -1 with errno
// set when it could not be run.
pid_t startchild(const std::vector<std::string>& command, int in, int out, int err);

// Whether a wait status is a failure: anything but exit status 0.
bool failed(int status);

// The status as a shell tells it: the exit status, or 128 + the signal that ended the process.
int shellstatus(int status);

// How a process that failed ended, for a message after its name: "failed with status N", or
// "was ended by SIGKILL" (the signal's name, or its number when it has none).
std::string howended(int status);

// The stage to blame for a failed pipe: the first whose failure is its own, not a SIGPIPE from
// a later stage that stopped reading; the first that failed when all died of SIGPIPE; -1 when
// none failed.
int blamed(const std::vector<ending>& stages);

}  // namespace processes
