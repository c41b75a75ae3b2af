#pragma once
// Runs the real programs of build/bin on small files in a scratch directory and compares what
// they print, their exit status and every file they write, byte for byte.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// Path of a built program.
std::string program(const std::string& name);

// A fresh empty directory, removed with its contents when the object goes.
class scratch {
 public:
  scratch();
  ~scratch();
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  // The file's bytes, or nothing when it does not exist.
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::string dir_;
};

struct outcome {
  int status;  // the exit status, or 128 + the signal that ended the program
  std::string out;
  std::string err;
};

// Paths that a program's standard input or output is opened on instead of the input given and
// the captured output: a directory, /dev/full. An empty path keeps the usual stream.
struct streams {
  std::string in;
  std::string out;
};

// Runs `name` with `args` in `dir`, feeding `input` on standard input. A run that takes longer
// than a minute is killed.
outcome run(const std::string& name, const std::vector<std::string>& args, const std::string& dir,
            const std::string& input = {}, const streams& paths = {});

// One row of a table of program runs.
struct golden {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, std::string> given;  // files put into the directory before the run
  std::string in;                            // standard input
  int status = 0;
  std::string out;
  std::string err;
  // Files expected after the run; nothing means the file must not exist.
  std::map<std::string, std::optional<std::string>> files;
  bool anyout = false;  // standard output too long to spell out: not compared
  streams paths = {};   // standard streams opened on these paths, relative to the directory
};

// Runs `c` in a fresh scratch directory and checks every part of its outcome.
void expectgolden(const std::string& name, const golden& c);

// A golden by named parts, for tables that read one case a line:
//   harness::row("missing image").args({"in.pgm"}).status(2).err("...")
// Parts not named keep the golden's defaults: no arguments, no files, empty input, status 0, and
// empty standard output and error stream.
class row {
 public:
  explicit row(std::string name) { c_.name = std::move(name); }

  row& args(std::vector<std::string> words);
  row& given(const std::string& file, std::string content);
  row& given(const std::map<std::string, std::string>& files);
  row& in(std::string input);
  row& status(int status);
  row& out(std::string output);
  row& anyout();
  row& err(std::string errors);
  // A file expected after the run with these bytes, or with nothing: a file that must not exist.
  row& file(const std::string& file, std::optional<std::string> content);
  // A file that must not exist after the run.
  row& nofile(const std::string& file);
  row& files(const std::map<std::string, std::optional<std::string>>& files);
  // Standard input opened on `path` (a directory, say) instead of the input given.
  row& inpath(std::string path);

  operator golden() const { return c_; }

 private:
  golden c_;
};

// The words that run a command in a mount namespace of its own, where a small disk can be
// mounted: as root, or else as root of a user namespace; nothing when neither is allowed here.
// The first word is the program for run(), the others its first arguments.
std::optional<std::vector<std::string>> mountnamespace(const scratch& s);

// The bytes the toolkit writes for an image of `rows` x `columns` values, row-major.
std::string writtenpgm(int columns, int rows, const std::vector<int>& values);

}  // namespace harness
