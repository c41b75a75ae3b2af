#pragma once
// gridfind's command line.

#include <string>
#include <vector>

namespace gridfind {

struct options {
  std::string hint;               // -p: the periods expected, or ""
  unsigned jobs = 0;              // -j: processes at a time; 0 until set (one per processor)
  bool keep = false;              // --keep: the intermediate files into OUTDIR/work
  std::string threshold;          // --threshold, or ""
  bool invert = false;            // --invert: dark spots
  std::string channel;            // --channel: red, green, blue or luma of a colour scan, or ""
  std::vector<std::string> with;  // --with: further channels of the slide, in order
  unsigned gridon = 0;   // --gridon: the channel the grid is found on (from 1), 0: their sum
  std::string batch;     // --batch ROOT, or ""
  std::string row;       // --row FILE: this scan's row of a summary, for a workflow's jobs
  std::string summary;   // --summary FILE: the summary of the rows given as operands
  std::string times;     // --times FILE
  bool steps = false;    // --steps: print the calls instead of making them
  bool quiet = false;    // -q: say nothing but failures
  bool verbose = false;  // -v: say every call as it is made
  std::vector<std::string> operands;
};

enum class parsed {
  run,
  help,
  version,
  usage,    // a command line of the wrong shape: `message` says why, and --help helps
  refused,  // an option's value refused: `message` says why
};

struct commandline {
  parsed what = parsed::run;
  std::string message;
  options o;
};

// Reads the options, anywhere before "--" (long ones with their value after "=" or as the next
// word, short ones bundled), then checks their values and the count of operands.
commandline parse(int argc, char** argv);

// Whether `hint` is one period of at least 1 pixel, or the row and the column period separated
// by a comma: digits with an optional fraction, nothing else.
bool validhint(const std::string& hint);

// Whether `threshold` is a whole number of at least 0: digits and nothing else.
bool validthreshold(const std::string& threshold);

// Whether `channel` names a channel of a colour scan: red, green, blue or luma.
bool validchannel(const std::string& channel);

}  // namespace gridfind
