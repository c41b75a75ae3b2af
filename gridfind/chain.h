#pragma once
// Runs the steps of the chain over one scan in its work folder, or prints them as shell lines.

#include <optional>
#include <string>
#include <vector>

#include "blocklist.h"
#include "pipeline.h"
#include "steps.h"
#include "times.h"

namespace gridfind {

// What fills the words of the steps.
struct context {
  std::string bin;    // the folder of the toolkit's programs
  std::string work;   // the work folder
  std::string scan;   // the scan the steps work on
  std::string shown;  // the scan as given, in the work folder
  std::string drawn;  // what the picture shows: the scan as given, or a slide's image of the grid
  std::string label;  // what messages call the scan
  std::vector<std::string> mask;
  std::string hint;     // the periods of -p, or ""
  std::string channel;  // the channel of a colour scan, --channel, or ""
  // A slide of several channels (the pages of the scan and of each --with): the files' places
  // in the work folder and their names as the user gave them; none for a scan of one.
  std::vector<std::string> measured, measurednames;
  bool summed = false;  // the scan the steps work on is channelsum's: the sum, or `only`
  unsigned only = 0;    // the channel (from 1) the grid is found on, 0: the channels' sum
  unsigned jobs = 1;
  std::string sizeplot;
  bool inverted = false;
  bool gnuplot = false;
  bool keep = false;  // --keep: the files only a person reads are written too
};

// The words of `c`, filled in from `x`: the program's path first. A word read from a work file
// that is missing or too short is empty.
std::vector<std::string> fill(const call& c, const context& x);

// Whether a step runs on this scan.
bool applies(const step& s, const context& x);

// The shell line of a step that runs programs, as --steps prints it: its calls quoted, its
// words read from files as command substitutions, its condition as a test before it.
std::string shellline(const step& s, const context& x);

// The steps of the chain, run one after the other, the background ones beside them.
class runner {
 public:
  runner(context& x, timesfile& times) : x_(x), times_(times) {}

  // Runs every step that applies. Nothing when the chain went through; else the last line of
  // the failure (what was said before it is said already). A stop caught on the way ends it
  // with the line "stopped", and processes::stopped() is then true.
  std::optional<std::string> run();

  // Runs one step, as run() does; nothing when it went well, else the failure.
  std::optional<std::string> runstep(const step& s);

  // Runs the steps of `steps` that apply, one after the other, as run() does.
  std::optional<std::string> runsteps(const std::vector<step>& steps);

  // Stops the background steps still running.
  void stopall();

  // Whether the program blamed for the failure said it ran out of space.
  bool outofspace() const { return outofspace_; }

  // The last line the program blamed for the failure said, or "".
  const std::string& reason() const { return reason_; }

 private:
  std::optional<std::string> fit(const step& s);
  // Whether gridfit's grid is in blocks, by its block list; the failure when that cannot be read.
  std::optional<std::string> readblocks(bool& blocks);
  // The reference chain on each block's crop, -j at a time, and their lines carried back into
  // the scan; nothing when every block's chain went through.
  std::optional<std::string> runblocks();
  // The frame and pitchfold's periods of the block whose lattice gridfit wrote as the scan's
  // (the block with the most spots used), into the work folder, for gridcompare's check of the
  // periods.
  std::optional<std::string> takeperiods();
  // Waits for a step started in the background, records its time; nothing when it ended well.
  std::optional<processes::pipeend> collect(const char* name);
  // Starts the calls of `s`; -1 with the failure said and returned in `failure`.
  int start(const step& s, std::string& failure);
  // The log of a call: its own, or under -q one named after the step for a call that has none.
  std::string quietlog(const step& s, const call& c) const;
  // The failure of a pipe whose blamed stage is `blame`, with what its log says.
  std::string stoppedat(const step& s, const processes::pipeend& end);
  // Takes in what the blamed program of a failed pipe said: its reason, and a full disk.
  void heard(const std::string& lines);
  // The reason of call `c` when wait status `ended` is a signal's: the signal.
  void endedby(const call& c, int ended);

  context& x_;
  timesfile& times_;
  processes::children children_;
  std::vector<std::pair<std::string, int>> background_;
  bool outofspace_ = false;
  blocklist blocks_;
  std::string reason_;
};

// Says "gridfind: TEXT" and a line feed on the error stream: a failure, always said.
void say(const std::string& text);

// `text` with its line feeds and carriage returns written as \n and \r: a scan's name may hold
// them, and a message stays one line.
std::string oneline(const std::string& text);

// How much gridfind says besides its failures: nothing (-q), its progress (the default), or
// its progress and every call it makes (-v).
enum class talk { quiet, usual, verbose };
void settalk(talk t);
talk talking();

// Says a line of progress as say() does, unless quiet.
void tell(const std::string& text);

}  // namespace gridfind
