#pragma once
// The guarded main that every program runs in: it answers --help and --version, knows the
// program's name for messages, and turns running out of memory into "PROGRAM: out of memory"
// and the program's own status. Each program keeps its statuses as named constants beside its
// main and hands the guard the two it needs.

#include <vector>

#include "textout.h"

namespace cli {

// One argument or option of a program, for --help.
struct argument {
  const char* name;
  const char* what;
};

struct program {
  const char* name;
  const char* usage;                // what follows the name on the command line
  std::vector<argument> arguments;  // one help line each
  int nomemory;                     // the status when memory runs out
  int writefailed;                  // the status when standard output cannot be written
  bool anywhere = false;            // its own option loop takes --help and --version anywhere
};

// Runs `run` on the command line and returns its status. A sole argument "--help" writes the
// usage and one line per argument on standard output instead, and "--version" the name and the
// version of the build; both end with status 0, or `writefailed` when the text cannot be
// written. A std::bad_alloc from `run` ends it with "PROGRAM: out of memory" and `nomemory`.
int guardedmain(int argc, char** argv, const program& p, int (*run)(int argc, char** argv));

// Writes the help of the running program on standard output, as a sole "--help" does, and
// returns that status: for a program whose own option loop takes "--help" anywhere.
int help();

// Writes the name and the version on standard output, as a sole "--version" does, and returns
// that status.
int showversion();

// Writes the program's name, ": ", the printf-formatted message and a newline on the error
// stream, as one line.
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The toolkit's version, as --version tells it.
const char* version();

// "PROGRAM: usage: PROGRAM USAGE", for a command line of the wrong shape.
void usage();

// "PROGRAM: no such step or wrong number of arguments" and the usage line, for a program of
// steps given a step it has not, or a step with the wrong count of arguments.
void nosuchstep();

// "PROGRAM: cannot read WHAT: REASON" and "PROGRAM: cannot write WHAT: REASON", REASON the text
// of the errno value `error`.
void cannotread(const char* what, int error);
void cannotwrite(const char* what, int error);

// Finishes `out`, the standard output; false, with "PROGRAM: cannot write standard output:
// REASON" told, when not every byte reached it.
bool finishoutput(textout& out);

// Finishes `out`, the output created for `path`; false, with "PROGRAM: cannot write PATH:
// REASON" told, when it could not be created (errno, still as the creation left it, says why)
// or not every byte reached it.
bool finishfile(textout& out, const char* path);

}  // namespace cli
