/*
 * Turns a table of steps into running pipes of programs, or into equivalent shell lines for
 * printing. The tokens in a step's calls are expanded from the context and from files that earlier
 * steps left in the work folder, so steps must be expanded in table order, just before they run.
 * The runner waits for a step, leaves it in the background to be collected later under the same
 * name, or fits the grid with one possible retry. After the fit, a grid in blocks diverts the rest
 * of the per-block work to a chain for each block. A failure travels up as an optional text, while
 * `reason_` and `outofspace_` keep what the failing program said.
 */
#include "chain.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "killpoint.h"
#include "processes.h"

namespace gridfind {

namespace {

std::string inwork(const context& x, const std::string& name) {
  return x.work + "/" + name;
}

std::vector<std::string> wordsof(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A missing file or a short one gives "" instead of an error.
std::string wordof(const std::string& path, std::size_t index) {
  const std::vector<std::string> words = wordsof(path);
  return index < words.size() ? words[index] : "";
}

// Whether the frame's periods differ, so that pitchfold runs once for each.
bool periodsdiffer(const context& x) {
  // The first and third words are compared as text, so "10" and "10.0" count as different. A
  // missing file gives two empty words, hence equal periods.
  const std::string frame = inwork(x, "plotargs.txt");
  return wordof(frame, 0) != wordof(frame, 2);
}

// The words a token of the table stands for, or the token itself. In `shell` form the words
// are quoted for a shell, and those read from files are command substitutions.
std::vector<std::string> expand(const std::string& token, const context& x, bool shell) {
  auto quote = [shell](const std::string& word) { return shell ? shellquoted(word) : word; };
  // An index below 0 asks for all the words of the file. Others count from 0 while awk counts
  // fields from 1, so index 2 becomes $3.
  auto fromfile = [&](const char* file, int index) -> std::vector<std::string> {
    const std::string path = inwork(x, file);
    if (!shell) {
      if (index < 0) return wordsof(path);
      return {wordof(path, static_cast<std::size_t>(index))};
    }
    // Left unquoted so that the shell splits the contents into words, as wordsof does; the single
    // word below is quoted and stays one argument even when empty.
    if (index < 0) return {"$(cat " + shellquoted(path) + ")"};
    return {"\"$(awk '{print $" + std::to_string(index + 1) + "}' " + shellquoted(path) + ")\""};
  };
  if (token.rfind("{w}", 0) == 0) return {quote(inwork(x, token.substr(3)))};
  // Without `keep` the program still gets a path to write to, but the output is discarded.
  if (token.rfind("{kept}", 0) == 0) {
    return {quote(x.keep ? inwork(x, token.substr(6)) : "/dev/null")};
  }
  if (token == "{scan}") return {quote(x.scan)};
  if (token == "{shown}") return {quote(x.shown)};
  if (token == "{drawn}") return {quote(x.drawn)};
  // Cuts "WORK/" off, the 1 being the slash, so the scan must lie inside the work folder: with
  // work /t/w, /t/w/a.pgm becomes a.pgm.
  if (token == "{scanname}") return {quote(x.scan.substr(x.work.size() + 1))};
  // The name the picture gives the scan: the file name of what messages call it, and for a
  // slide the channels the picture shows.
  if (token == "{name}") {
    // With no slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole label.
    const std::string name = x.label.substr(x.label.rfind('/') + 1);
    if (x.measured.empty()) return {quote(name)};
    return {quote(name + (x.only > 0 ? " (channel " + std::to_string(x.only) + ")"
                                     : " (the channels' sum)"))};
  }
  if (token == "{given}") return {quote(x.label)};
  if (token == "{sizeplot}") return {quote(x.sizeplot)};
  if (token == "{plot}") return fromfile("plotargs.txt", -1);
  if (token == "{plot0}") return fromfile("plotargs.txt", 0);
  if (token == "{plot2}") return fromfile("plotargs.txt", 2);
  if (token == "{limits}") return fromfile("sizelimits.txt", -1);
  if (token == "{columnperiods}") {
    // A bare name, without the work folder. When the periods are equal the rows' file serves for
    // the columns too.
    if (!shell) return {periodsdiffer(x) ? "periods-columns.txt" : "periods-rows.txt"};
    const std::string frame = shellquoted(inwork(x, "plotargs.txt"));
    // The comparison is left to the shell, which makes it when the line runs, not when it is
    // printed.
    return {"\"$([ \"$(awk '{print $1}' " + frame + ")\" = \"$(awk '{print $3}' " + frame +
            ")\" ] && echo periods-rows.txt || echo periods-columns.txt)\""};
  }
  if (token == "{reason}") {
    if (shell) return {"\"$(cat " + shellquoted(inwork(x, "reason.txt")) + ")\""};
    std::ifstream in(inwork(x, "reason.txt"));
    std::string line;
    std::getline(in, line);
    return {line};
  }
  if (token == "{refused}") {
    struct stat file;
    const std::string lattice = inwork(x, "lattice.txt");
    // Without a lattice file the option disappears altogether; the shell form names it regardless.
    if (!shell && ::stat(lattice.c_str(), &file) != 0) return {};
    return {"--lattice", quote(lattice)};
  }
  std::vector<std::string> words;
  if (token == "{mask}") {
    for (const std::string& word : x.mask) words.push_back(quote(word));
  } else if (token == "{measure}") {
    // `measured` and `measurednames` are parallel lists and must have the same length. The places
    // are given relative to the work folder, as for {scanname}.
    for (std::size_t k = 0; k < x.measured.size(); ++k) {
      words.insert(words.end(), {"--measure", quote(x.measured[k].substr(x.work.size() + 1)),
                                 "--measurename", quote(x.measurednames[k])});
    }
    if (!x.measured.empty()) {
      words.insert(words.end(), {"--gridon", x.only > 0 ? std::to_string(x.only) : "sum"});
    }
  } else if (token == "{sumof}") {
    // Channels count from 1 here; 0 stands for the sum of them and adds no option.
    if (x.only > 0) words = {"--only", std::to_string(x.only)};
    for (const std::string& name : x.measurednames)
      words.insert(words.end(), {"--name", quote(name)});
    // By convention "--" ends the options, so what follows is read as file names.
    words.push_back("--");
    for (const std::string& place : x.measured) words.push_back(quote(place));
  } else if (token == "{hint}") {
    if (!x.hint.empty()) words = {"--hint", quote(x.hint)};
  } else if (token == "{channel}") {
    if (!x.channel.empty()) words = {"--channel", quote(x.channel)};
  } else {
    // A word that is no known token goes through unchanged, so a misspelt token reaches the
    // program literally instead of failing here.
    words.push_back(quote(token));
  }
  return words;
}

// The first word is the program: it is taken from `bin` unless the call leaves it to the PATH, and
// its tokens are not expanded. One later token may become several words or none.
std::vector<std::string> filled(const call& c, const context& x, bool shell) {
  std::vector<std::string> words;
  const std::string program = c.onpath ? c.words.front() : x.bin + "/" + c.words.front();
  words.push_back(shell ? shellquoted(program) : program);
  for (std::size_t i = 1; i < c.words.size(); ++i) {
    for (std::string& word : expand(c.words[i], x, shell)) words.push_back(std::move(word));
  }
  return words;
}

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

std::string logof(const context& x, const call& c) {
  return c.log != nullptr ? inwork(x, std::string(c.log) + ".log") : "";
}

// The lines of a log that are not progress reports, each indented.
std::string reported(const std::string& log) {
  std::ifstream in(log);
  std::string lines;
  for (std::string line; std::getline(in, line);) {
    // Lines that start with these marks are the progress reports.
    if (line.rfind("S - ", 0) == 0 || line.rfind("D - ", 0) == 0) continue;
    lines += "  " + line + "\n";
  }
  return lines;
}

// Whether a program's words say that a disk was full: the programs name the errno they met.
bool saysnospace(const std::string& lines) {
  // The text is compared as this process's locale words it, so a program speaking another language
  // would not be recognised.
  return lines.find(std::strerror(ENOSPC)) != std::string::npos;
}

// A finish or tell step shares its name with the step that began the job; this finds the latter,
// or null.
const step* begun(const char* name) {
  for (const step& s : chain()) {
    if (s.mode == how::begin && std::strcmp(s.name, name) == 0) return &s;
  }
  return nullptr;
}

// A missing file counts as agreement, just like an empty one.
bool disagree(const context& x) {
  struct stat file;
  return ::stat(inwork(x, "disagreements.txt").c_str(), &file) == 0 && file.st_size > 0;
}

// One level for the whole process; a block's forked chain silences its own copy without touching
// the parent's.
talk level = talk::usual;

}  // namespace

void settalk(talk t) {
  level = t;
}

talk talking() {
  return level;
}

void tell(const std::string& text) {
  if (level != talk::quiet) say(text);
}

// Speaks at every level, quiet too; tell() is the one that falls silent. The line is built whole
// and written with one call, which helps keep messages of several processes apart.
void say(const std::string& text) {
  const std::string said = "gridfind: " + oneline(text) + "\n";
  std::fwrite(said.data(), 1, said.size(), stderr);
}

// Keeps a message on one line even when a file name holds a line break. Backslashes are not
// escaped, so the result cannot be turned back reliably.
std::string oneline(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

// The words go to the program as they are, with no shell between, so they must not be quoted.
std::vector<std::string> fill(const call& c, const context& x) {
  return filled(c, x, false);
}

// Some conditions read files in the work folder, so the answer holds only once the steps that
// write them have run; ask right before running the step.
bool applies(const step& s, const context& x) {
  switch (s.condition) {
    case when::always:
      return true;
    case when::inverted:
      return x.inverted;
    case when::summed:
      return x.summed;
    case when::gnuplot:
      return x.gnuplot;
    case when::periodsdiffer:
      return periodsdiffer(x);
    case when::disagreement:
      return disagree(x);
    case when::agreement:
      return !disagree(x);
  }
  return false;
}

// Conditions that depend on files become a shell test in front of the pipe; those settled by the
// context (inverted, summed, gnuplot) are left to the caller through applies().
std::string shellline(const step& s, const context& x) {
  std::string line;
  for (const call& c : s.calls) {
    std::string words = joined(filled(c, x, true));
    // The subshell keeps the change of folder to this one program. Redirections are added outside
    // the parentheses, so the shell opens them before the cd.
    if (c.inwork) words = "(cd " + shellquoted(x.work) + " && exec " + words + ")";
    if (c.input != nullptr) words += " < " + shellquoted(inwork(x, c.input));
    if (c.output != nullptr) words += " > " + shellquoted(inwork(x, c.output));
    if (c.log != nullptr) words += " 2> " + shellquoted(logof(x, c));
    line += (line.empty() ? "" : " | ") + words;
  }
  const std::string frame = shellquoted(inwork(x, "plotargs.txt"));
  if (s.condition == when::periodsdiffer) {
    // The test is for the case to skip: when it holds, "||" passes over the pipe and the line
    // still succeeds, so a skipped step does not look like a failed one.
    line = "[ \"$(awk '{print $1}' " + frame + ")\" = \"$(awk '{print $3}' " + frame + ")\" ] || " +
           line;
  } else if (s.condition == when::disagreement) {
    line = "[ ! -s " + shellquoted(inwork(x, "disagreements.txt")) + " ] || " + line;
  } else if (s.condition == when::agreement) {
    line = "[ -s " + shellquoted(inwork(x, "disagreements.txt")) + " ] || " + line;
  }
  return line;
}

// `blocks` can turn true only after the fit step, so the steps before it run on the whole scan in
// either case. The first per-block or gnuplot step met after that runs all the blocks, and later
// ones are passed over.
std::optional<std::string> runner::run() {
  bool blocks = false, blocksrun = false;
  for (const step& s : chain()) {
    // A grid in blocks has the reference chain run on each block instead of the whole scan.
    if (blocks && (perblock(s) || s.condition == when::gnuplot)) {
      if (blocksrun) continue;
      blocksrun = true;
      if (std::optional<std::string> failure = runblocks()) return failure;
      continue;
    }
    if (!applies(s, x_)) continue;
    std::optional<std::string> failure = runstep(s);
    // Tested before the failure, since programs ended by the stop would otherwise be reported as
    // having failed.
    if (processes::stopped()) return "stopped";
    if (failure) return failure;
    if (s.mode == how::fit) {
      if (std::optional<std::string> unread = readblocks(blocks)) return unread;
    }
  }
  return std::nullopt;
}

// Unlike run(), this looks for no block list after a fit, so a block's chain is never divided
// again.
std::optional<std::string> runner::runsteps(const std::vector<step>& steps) {
  for (const step& s : steps) {
    if (!applies(s, x_)) continue;
    std::optional<std::string> failure = runstep(s);
    if (processes::stopped()) return "stopped";
    if (failure) return failure;
  }
  return std::nullopt;
}

// Reaches the pipes started by this runner; the block chains are held in a separate `children`
// inside runblocks().
void runner::stopall() {
  children_.stopall(SIGTERM);
}

// Starts the step's pipe and returns its id without waiting; below 0, `failure` says why. The step
// needs at least one call.
int runner::start(const step& s, std::string& failure) {
  processes::pipe p;
  std::string shown;
  for (const call& c : s.calls) {
    p.stages.push_back({fill(c, x_), quietlog(s, c), c.inwork ? x_.work : ""});
    std::string words;
    for (const std::string& word : p.stages.back().command) {
      words += (words.empty() ? "" : " ") + shellquoted(word);
    }
    shown += (shown.empty() ? "" : " | ") + words;
  }
  // The pipe reads a file at its first program and writes one at its last; an input or output
  // named on a call in between has no effect here.
  if (s.calls.front().input != nullptr) p.input = inwork(x_, s.calls.front().input);
  if (s.calls.back().output != nullptr) p.output = inwork(x_, s.calls.back().output);
  if (level == talk::verbose) say("runs " + shown);
  const int id = children_.start(p, failure);
  killpoint(std::string("started:") + s.name);
  return id;
}

std::string runner::quietlog(const step& s, const call& c) const {
  // Under quiet, programs without a log share one named after the step, so their words stay off
  // the terminal and can still be shown if the step fails.
  if (c.log == nullptr && level == talk::quiet) return inwork(x_, std::string(s.name) + ".log");
  return logof(x_, c);
}

// Needs a pipe with a program to blame, because the blamed index selects both the call and its
// status; callers check that first. Returns the failure text and leaves `reason_` and
// `outofspace_` set.
std::string runner::stoppedat(const step& s, const processes::pipeend& end) {
  const int blame = processes::blamed(end.stages);
  const call& c = s.calls[static_cast<std::size_t>(blame)];
  outofspace_ = end.full;
  // A later program of the pipe that met a full disk ends it too, and the one blamed may only
  // have lost its reader.
  // Under -q a program without a log of its own speaks into the step's log.
  for (std::size_t n = 0; n < s.calls.size() && n < end.stages.size() && !outofspace_; ++n) {
    const std::string log = quietlog(s, s.calls[n]);
    if (processes::failed(end.stages[n].status) && !log.empty())
      outofspace_ = saysnospace(reported(log));
  }
  reason_.clear();
  const int ended = end.stages[static_cast<std::size_t>(blame)].status;
  if (c.log == nullptr) {
    // Under -q what the program said went to a log: its reason is told here.
    if (level == talk::quiet) {
      const std::string lines = reported(quietlog(s, c));
      heard(lines);
      std::fwrite(lines.data(), 1, lines.size(), stderr);
    }
    // Comes after heard(), which sets `reason_` from the log: for a death by signal this replaces
    // that line with the signal.
    endedby(c, ended);
    return s.failure != nullptr ? s.failure : std::string("stopped at ") + s.name;
  }
  say(std::string(c.log) + " " + processes::howended(ended));
  const std::string lines = reported(logof(x_, c));
  heard(lines);
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  endedby(c, ended);
  return s.failure != nullptr ? s.failure : std::string("stopped at ") + c.log;
}

void runner::endedby(const call& c, int ended) {
  // A program ended by a signal gave no reason: its last words only tell how far it came.
  if (WIFSIGNALED(ended)) reason_ = std::string(c.words.front()) + " " + processes::howended(ended);
}

// The last line that is not blank becomes the reason, without its indent: "  reading\n  bad
// header\n" gives "bad header". A full disk already noted stays noted.
void runner::heard(const std::string& lines) {
  outofspace_ = outofspace_ || saysnospace(lines);
  reason_.clear();
  std::istringstream said(lines);
  for (std::string line; std::getline(said, line);) {
    const std::size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos) reason_ = line.substr(text);
  }
}

// For most steps this starts the pipe, waits and records its times. A begin step returns as soon
// as its pipe runs, and a finish or tell step collects that pipe later.
std::optional<std::string> runner::runstep(const step& s) {
  if (s.says != nullptr) {
    std::istringstream lines(s.says);
    for (std::string line; std::getline(lines, line);) tell(line);
  }
  if (s.mode == how::fit) return fit(s);
  if (s.mode == how::finish || s.mode == how::tell) {
    const step* started = begun(s.name);
    std::optional<processes::pipeend> end = collect(s.name);
    // Nothing to collect means the job was not begun, or the batch of programs was stopped; the
    // callers test for a stop themselves, so neither is a failure here.
    if (!end || processes::blamed(end->stages) < 0) return std::nullopt;
    // A tell step only reports the trouble, and the chain goes on.
    if (s.mode == how::tell) {
      say(s.failure);
      return std::nullopt;
    }
    // The begin step is passed, as its calls are the ones that match the stages that ended.
    return stoppedat(*started, *end);
  }
  std::string failure;
  const int id = start(s, failure);
  if (id < 0) return failure;
  if (s.mode == how::begin) {
    background_.emplace_back(s.name, id);
    return std::nullopt;
  }
  const processes::pipeend end = children_.wait(id);
  if (processes::stopped()) return "stopped";
  if (!times_.record(s.name, end.wall, end.cpu)) return "cannot append to the times file";
  if (processes::blamed(end.stages) < 0) return std::nullopt;
  return stoppedat(s, end);
}

std::optional<processes::pipeend> runner::collect(const char* name) {
  for (auto b = background_.begin(); b != background_.end(); ++b) {
    if (b->first != name) continue;
    const int id = b->second;
    // The id is copied first because erasing invalidates the iterator. The job leaves the list
    // before the wait, so it cannot be collected twice.
    background_.erase(b);
    processes::pipeend end = children_.wait(id);
    if (processes::stopped()) return std::nullopt;
    times_.record(name, end.wall, end.cpu);
    return end;
  }
  return std::nullopt;
}

// Runs the fit at most twice: if the last program reports merged spots, the mask is made again
// with a local background, and `local` prevents a third run.
std::optional<std::string> runner::fit(const step& s) {
  processes::pipeend end;
  bool local = false;  // masked with a local background already
  for (bool again = true; again;) {
    std::string failure;
    const int id = start(s, failure);
    if (id < 0) return failure;
    end = children_.wait(id);
    if (processes::stopped()) return "stopped";
    if (!times_.record(s.name, end.wall, end.cpu)) return "cannot append to the times file";
    // Index 0 blames the first program of the pipe, whose failure is no verdict on the grid. The
    // last program's status is judged below, since some of its codes are answers and not
    // breakdowns.
    if (processes::blamed(end.stages) == 0) return stoppedat(s, end);
    again = processes::shellstatus(end.stages.back().status) == gridfitmerged && !local;
    if (again) {
      local = true;
      tell("spotmask: the background is uneven, setting it to 0 with a local background");
      // Changes the runner's own context, so {mask} includes the local background in the retry and
      // in whatever later step expands it.
      x_.mask.insert(x_.mask.end(), {"--background", backgroundradius});
    }
  }
  const int ended = end.stages.back().status;
  const int status = processes::shellstatus(ended);
  // A successful fit shows its log too, except under quiet; a failed one shows it at every level.
  if (status != 0 || level != talk::quiet) {
    const std::string lines = reported(logof(x_, s.calls.back()));
    if (status != 0) {
      outofspace_ = end.full;
      heard(lines);
      // Ended by a signal, it gave no reason; the failure names the signal.
      if (WIFSIGNALED(ended)) reason_.clear();
    }
    std::fwrite(lines.data(), 1, lines.size(), stderr);
  }
  if (status == 0) return std::nullopt;
  // The exit test keeps a death by signal from being read as a verdict on the grid. Merged spots
  // arrive here only after the retry has failed to part them.
  if (WIFEXITED(ended) && (status == gridfitnogrid || status == gridfitmerged))
    return "no credible grid in " + x_.label;
  return "gridfit " + processes::howended(ended);
}

}  // namespace gridfind
