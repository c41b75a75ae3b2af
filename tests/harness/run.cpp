/*
 * Starts built programs in child processes and turns their output, error stream, exit status and
 * files into test checks. A golden, which row's chained setters can put together, goes to
 * expectgolden; that fills a scratch directory, calls run there and compares the results. run
 * keeps the captured streams in a second scratch directory, and both directories go when their
 * objects leave scope. mountnamespace also uses run, to find a command prefix that works on this
 * machine.
 */
#include "run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace harness {

std::string program(const std::string& name) {
  return std::string(BINDIR) + "/" + name;
}

// Tries each prefix by really mounting a tmpfs, since unshare may be installed and still not be
// permitted. The mount ends with the probe's namespace, but the directory d stays in s.
std::optional<std::vector<std::string>> mountnamespace(const scratch& s) {
  const std::string unshare = "/usr/bin/unshare";
  if (!std::filesystem::exists(unshare)) return std::nullopt;
  // run() takes a program by its path from the build's programs.
  const std::string tool = std::filesystem::relative(unshare, BINDIR).string();
  for (std::vector<std::string> words :
       {std::vector<std::string>{"--mount"},
        std::vector<std::string>{"--user", "--map-root-user", "--mount"}}) {
    std::vector<std::string> probe = words;
    probe.insert(probe.end(), {"/bin/sh", "-c", "mkdir -p d && mount -t tmpfs -o size=64k none d"});
    if (run(tool, probe, s.dir()).status == 0) {
      words.insert(words.begin(), tool);
      return words;
    }
  }
  return std::nullopt;
}

scratch::scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "spotgrid-XXXXXX").string();
  // mkdtemp replaces the X's in pattern itself, so dir_ is taken from it afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

scratch::~scratch() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void scratch::write(const std::string& name, const std::string& content) const {
  std::ofstream f(path(name), std::ios::binary);
  f << content;
}

std::optional<std::string> scratch::read(const std::string& name) const {
  std::ifstream f(path(name), std::ios::binary);
  // A missing file gives nullopt and an empty one an empty string, which lets expectgolden tell
  // them apart.
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {

// Unlike scratch::read, this gives an empty string for a file that cannot be opened, as when the
// child failed before creating it.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

outcome run(const std::string& name, const std::vector<std::string>& args, const std::string& dir,
            const std::string& input, const streams& paths) {
  // The streams go through files outside `dir`, so that a program listing or filling its
  // directory does not see them.
  scratch streams;
  streams.write("in", input);
  std::string exe = program(name);
  // argv points into exe and words, so both must stay alive and unresized until execv.
  std::vector<char*> argv{exe.data()};
  std::vector<std::string> words(args);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const std::string in = paths.in.empty() ? streams.path("in") : paths.in;
  const std::string out = paths.out.empty() ? streams.path("out") : paths.out;
  const std::string err = streams.path("err");

  pid_t pid = ::fork();
  if (pid == 0) {
    // The child leaves through _exit, so it neither flushes its copy of the parent's buffers nor
    // removes the scratch directories in destructors. Status 126 marks a failed set-up, 127 a
    // failed exec.
    auto redirect = [](const std::string& path, int flags, int fd) {
      int f = ::open(path.c_str(), flags, 0644);
      if (f < 0 || ::dup2(f, fd) < 0) ::_exit(126);
      ::close(f);
    };
    // In `dir` first, so that the paths given for the streams may be relative to it.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    redirect(in, O_RDONLY, 0);
    redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2);
    ::alarm(60);  // survives exec: a hanging program is ended by SIGALRM
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  // A signal can interrupt the wait; going on then would read wstatus before the child has ended.
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  outcome o;
  // A run ended by SIGALRM, signal 14 on Linux, reports 128 + 14 = 142.
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  o.out = paths.out.empty() ? slurp(out) : "";
  o.err = slurp(err);
  return o;
}

void expectgolden(const std::string& name, const golden& c) {
  SCOPED_TRACE(c.name);
  scratch s;
  for (const auto& [file, content] : c.given) s.write(file, content);
  outcome o = run(name, c.args, s.dir(), c.in, c.paths);
  EXPECT_EQ(o.status, c.status);
  if (!c.anyout) {
    EXPECT_EQ(o.out, c.out);
  }
  EXPECT_EQ(o.err, c.err);
  // Only the files named in the golden are looked at; a missing one reads as nullopt and so
  // matches an expected nullopt.
  for (const auto& [file, content] : c.files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(s.read(file), content);
  }
}

row& row::args(std::vector<std::string> words) {
  c_.args = std::move(words);
  return *this;
}

row& row::given(const std::string& file, std::string content) {
  c_.given[file] = std::move(content);
  return *this;
}

// Adds to the files given before; a name used twice keeps the later content.
row& row::given(const std::map<std::string, std::string>& files) {
  for (const auto& [file, content] : files) c_.given[file] = content;
  return *this;
}

row& row::in(std::string input) {
  c_.in = std::move(input);
  return *this;
}

row& row::status(int status) {
  c_.status = status;
  return *this;
}

row& row::out(std::string output) {
  c_.out = std::move(output);
  return *this;
}

row& row::anyout() {
  c_.anyout = true;
  return *this;
}

row& row::err(std::string errors) {
  c_.err = std::move(errors);
  return *this;
}

row& row::file(const std::string& file, std::optional<std::string> content) {
  c_.files[file] = std::move(content);
  return *this;
}

row& row::nofile(const std::string& file) {
  c_.files[file] = std::nullopt;
  return *this;
}

row& row::files(const std::map<std::string, std::optional<std::string>>& files) {
  for (const auto& [file, content] : files) c_.files[file] = content;
  return *this;
}

row& row::inpath(std::string path) {
  c_.paths.in = std::move(path);
  return *this;
}

// Columns come before rows, as in the header: (2, 1, {0, 7}) gives the lines P2, 2 1, 255, 0 and
// 7.
std::string writtenpgm(int columns, int rows, const std::vector<int>& values) {
  std::string s = "P2\n" + std::to_string(columns) + " " + std::to_string(rows) + "\n255\n";
  for (int v : values) s += std::to_string(v) + "\n";
  return s;
}

}  // namespace harness
