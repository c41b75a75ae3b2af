#pragma once
// Another program run as a process of its own, its output read through a pipe (the training-set
// builder of setbands), and the stops passed on to the processes a program runs. A process dies
// with the program that started it, however that program ends.

#include <sys/types.h>

#include <string>
#include <vector>

namespace processes {

// Starts `command`, found on PATH when its first word holds no slash, with standard input from
// /dev/null, its error stream into the file `errors` and its standard output into a pipe, whose
// reading end is put in `output`. `errors` holds room for the messages on its disk while the
// process runs (holdroom), so that a process that stops for want of space can still say so; a
// disk without that room is a process that cannot be started (ENOSPC). Returns the process id,
// or -1 with errno set. The caller gives back the room of `errors` (releaseroom) once the
// process has ended.
pid_t startpiped(const std::vector<std::string>& command, const std::string& errors, int& output);

// A stop asked of the program, SIGINT, SIGTERM or SIGHUP, while it runs other processes:
// after catchstops() such a signal is only recorded, so that the program can still remove its
// temporary files; endifstopped(), called last, ends the program by that signal, as it would
// have ended without catchstops().
void catchstops();
bool stopped();
// From now on a stop caught is sent on at once to the process `pid` (0: to none), and so is one
// caught before, so that a program reading the process's output sees it end.
void passstopsto(pid_t pid);
void endifstopped();
// The stop caught, 0 while there is none.
int caughtstop();

// The most processes a -j option may ask for.
constexpr long mostparallel = 4096;

// Reads the N of an option "-j N": a whole number from 1 to mostparallel and nothing else.
bool parseparallel(const char* text, unsigned& parallel);

// The processors online, the default of "-j": at least 1.
unsigned processors();

// Waits for the process `pid` and returns its wait status, or -1 with errno set.
int wait(pid_t pid);

}  // namespace processes
