/*
 * Wraps a program's run so that help, version, error messages and memory exhaustion are handled
 * alike. The guard stores a pointer to the program's description, and the message functions take
 * the name and usage from there. Help and version also take their failure status from it, so they
 * may be called only once the guard has started. The finish functions turn a failed output into a
 * message and false, leaving the exit status to the caller.
 */
#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace cli {

namespace {

// The program that guardedmain runs; set before anything can be said.
const program* running = nullptr;

const char* name() {
  return running != nullptr ? running->name : "?";
}

// The help and version text is short: one formatted write, then the flush tells whether all of
// it reached standard output.
int answer(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0) return 0;
  // Saved before the message is written, since that output may change errno.
  const int error = errno;
  cannotwrite("standard output", error);
  return running->writefailed;
}

// The column of names is as wide as the longest, at least the 9 characters of "--version", plus
// two blanks. With width 9, "--help" is followed by 9 + 2 - 6 = 5 blanks.
std::string helptext(const program& p) {
  std::size_t width = std::strlen("--version");
  for (const argument& a : p.arguments) width = std::max(width, std::strlen(a.name));
  std::string text = std::string("usage: ") + p.name + " " + p.usage + "\n";
  auto line = [&](const char* name, const char* what) {
    text += "  ";
    text += name;
    text.append(width + 2 - std::strlen(name), ' ');
    text += what;
    text += '\n';
  };
  for (const argument& a : p.arguments) line(a.name, a.what);
  const char* const where = p.anywhere ? "" : " (as the only argument)";
  line("--help", (std::string("show this help and exit") + where).c_str());
  line("--version", (std::string("show the name and version and exit") + where).c_str());
  return text;
}

}  // namespace

int guardedmain(int argc, char** argv, const program& p, int (*run)(int argc, char** argv)) {
  // Only the address is kept, so `p` has to outlive every later message.
  running = &p;
  try {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return help();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return showversion();
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    complain("out of memory");
    return p.nomemory;
  }
}

int help() {
  return answer(helptext(*running));
}

int showversion() {
  return answer(std::string(running->name) + " " + SPOTGRID_VERSION + "\n");
}

void complain(const char* format, ...) {
  // Formatted in full first, so that the line reaches the stream in one write. Short lines,
  // such as the one about memory running out, need no allocation.
  char room[512];
  std::va_list args, again;
  va_start(args, format);
  // The first vsnprintf uses up `args`; a second pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(room, sizeof room, format, args);
  va_end(args);
  std::string longer;
  const char* message = room;
  // The length leaves out the terminating zero: 511 characters fit in `room`, 512 do not. The
  // longer text is then formatted again at its full size.
  if (length >= static_cast<int>(sizeof room)) {
    longer.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(longer.data(), longer.size(), format, again);
    message = longer.c_str();
  }
  va_end(again);
  // A negative length means that formatting failed, and `room` then holds nothing to print.
  if (length >= 0) std::fprintf(stderr, "%s: %s\n", name(), message);
}

const char* version() {
  return SPOTGRID_VERSION;
}

void usage() {
  complain("usage: %s %s", name(), running != nullptr ? running->usage : "");
}

void nosuchstep() {
  complain("no such step or wrong number of arguments");
  usage();
}

void cannotread(const char* what, int error) {
  complain("cannot read %s: %s", what, std::strerror(error));
}

void cannotwrite(const char* what, int error) {
  complain("cannot write %s: %s", what, std::strerror(error));
}

bool finishoutput(textout& out) {
  if (out.finish()) return true;
  cannotwrite("standard output", out.error());
  return false;
}

bool finishfile(textout& out, const char* path) {
  if (!out.isopen()) {
    cannotwrite(path, errno);
    return false;
  }
  if (out.finish()) return true;
  cannotwrite(path, out.error());
  return false;
}

}  // namespace cli
