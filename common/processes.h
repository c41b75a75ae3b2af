#pragma once
// Other programs run as processes of their own, several at a time: the trainers of gridtrain,
// the training-set builders of setbands. Each dies with the program that started it, however
// that program ends.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace processes {

// One process to run: its argv, found on PATH when argv[0] holds no slash, with standard input
// from /dev/null, standard output into the file `output` and the error stream into `errors`
// (the same file when the two paths are equal). `errors` holds room for the messages on its
// disk while the process runs (holdroom), so that a process that stops for want of space can
// still say so; a disk without that room is a job that cannot be started (ENOSPC).
struct job {
  std::size_t index;
  std::vector<std::string> command;
  std::string output;
  std::string errors;
};

// Runs every job, at most `parallel` at a time, and calls `done(index, status)` in the order
// the processes end, with the wait status and the room of their messages given back; once
// `done` returns false no more jobs are started (the first failure is the one to tell), and
// those running are waited for. Returns false with `error` set when a process cannot be
// started at all or waiting fails.
bool runall(const std::vector<job>& jobs, unsigned parallel,
            const std::function<bool(std::size_t, int)>& done, std::string& error);

// Starts `command` as a job does, but with its standard output into a pipe, whose reading end
// is put in `output`. Returns the process id, or -1 with errno set. The caller gives back the
// room of `errors` (releaseroom) once the process has ended.
pid_t startpiped(const std::vector<std::string>& command, const std::string& errors, int& output);

// A stop asked of the program, SIGINT, SIGTERM or SIGHUP, while it runs other processes:
// after catchstops() such a signal is only recorded, so that the program can still remove its
// temporary files. runall then sends it on to the processes still running, starts no more,
// waits for them and fails; endifstopped(), called last, ends the program by that signal, as it
// would have ended without catchstops().
void catchstops();
bool stopped();
void endifstopped();
// The stop caught, 0 while there is none.
int caughtstop();

// The most processes a -j option may ask for.
constexpr long mostparallel = 4096;

// Reads the N of an option "-j N": a whole number from 1 to mostparallel and nothing else.
bool parseparallel(const char* text, unsigned& parallel);

// Takes an optional "-j N" at the front of a command line: sets `parallel` (one per processor
// when no -j is given) and returns the index of the first operand in argv, or -1 when N is
// not a count parseparallel takes.
int takeparallel(int argc, char** argv, unsigned& parallel);

// The processors online, the default of "-j": at least 1.
unsigned processors();

// Waits for the process `pid` and returns its wait status, or -1 with errno set.
int wait(pid_t pid);

}  // namespace processes
