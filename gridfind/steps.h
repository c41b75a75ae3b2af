#pragma once
// The chain of one scan as a table of steps: the program calls gridfind makes once the scan is a
// plain PGM in its work folder, in the order it makes them.
//
// A call's words are literal, except these, which the run fills in:
//   {w}NAME     NAME in the work folder
//   {kept}NAME  NAME in the work folder under --keep, else /dev/null: a file nothing reads
//   {scan}      the scan the steps work on (the inverted copy under --invert)
//   {shown}     the scan as the picture shows it
//   {scanname}  {scan}'s name in the work folder, for calls that run there
//   {name}      the file name of the scan as the user gave it, for the picture's caption
//   {given}     the scan as the user gave it, for the report
//   {measure}   with several channels: "--measure PLACE --measurename NAME" for each file of
//               channels, PLACE in the work folder, then "--gridon sum" or "--gridon N"
//   {sumof}     channelsum's words: "--only N" for the channel the grid is found on, then
//               "--name NAME" for each file of channels, "--", and their places
//   {mask}      spotmask's options (--threshold, then --background when gridfit asks for it)
//   {hint}      gridfit's --hint and the periods given with -p, or nothing
//   {plot}      the words of plotargs.txt, framegrid's arguments of latticeplot; {plot0} and
//               {plot2} two of them: the column period and the row period of the frame
//   {limits}    the words of sizelimits.txt, spotbox's size limits
//   {columnperiods}  pitchfold's output with the column period checked: periods-columns.txt
//               when the periods differ, else periods-rows.txt, which has both
//   {sizeplot}  the gnuplot program of the size plot
//   {reason}    the line of reason.txt, gridfit's reason when the scan has no grid
//   {refused}   gridshow's --lattice and the lattice gridfit refused, when it wrote one

#include <string>
#include <vector>

namespace gridfind {

// One program of a step: its words (a toolkit program's name first, or a program on the PATH
// when `onpath`), the work file its standard input comes from and its standard output goes
// to, its log WORK/LOG.log (none: gridfind's own error stream), and whether it runs in the work
// folder, for programs that write names relative to it.
struct call {
  std::vector<const char*> words;
  const char* log = nullptr;
  const char* input = nullptr;
  const char* output = nullptr;
  bool inwork = false;
  bool onpath = false;
};

// What a step does with its calls.
enum class how {
  run,     // runs them as one pipe and stops the chain when one fails
  fit,     // runs them, and again with a local background when gridfit asks for it
  begin,   // starts them in the background
  finish,  // waits for the background step of this name; stops the chain when it failed
  tell,    // waits for it; a failure is told and the chain goes on
};

// When a step runs.
enum class when {
  always,
  inverted,       // dark spots: --invert
  summed,         // the scan the steps work on is channelsum's
  gnuplot,        // gnuplot is on the PATH
  periodsdiffer,  // the frame's row and column periods differ ({plot0} is not {plot2})
  disagreement,   // the chain's lines disagree with gridfit's (disagreements.txt is not empty)
  agreement,      // they agree (disagreements.txt is empty)
};

struct step {
  const char* name;  // its name in messages and in the times file
  const char* says;  // what gridfind says before it, one line each, or nothing
  how mode;
  when condition;
  std::vector<call> calls;
  const char* failure = nullptr;  // the message when it fails, instead of "stopped at NAME"
};

// The steps of the chain, in order.
const std::vector<step>& chain();

// Whether a step is of the toolkit's own chain, the reference, which a scan printed as blocks
// runs on each block's crop instead of the whole scan (its work folder then the block's).
bool perblock(const step& s);

// Those steps, in the order of the chain.
const std::vector<step>& blockchain();

// The steps around the chains of the blocks: the crops and lattices of the blocks
// (WORK/blocks/N/crop.pgm and lattice.txt), and their lines carried back into the scan,
// WORK/grid-svm.txt.
const step& blockcutstep();
const step& blockjoinstep();

// The step that makes the sample scan, WORK/sample.pgm, when no scan is given.
const step& samplestep();

// The step that draws a scan without a grid, WORK/failed.png: the spots gridfit found, the
// lattice it refused and its reason.
const step& failedpicture();

// gridfit's exit statuses that gridfind acts on.
constexpr int gridfitnogrid = 4;  // no spots, no credible grid, or a hint the spots contradict
constexpr int gridfitmerged = 5;  // spots merged with the background: mask with a local level

// The periods each way of the central window of the normalised scan that pitchfold folds as the
// check of the lattice's periods: over 64 periods a period 1/256 pixel off moves the last spots
// by a quarter pixel, which the fold's contrast shows; at 4096 x 4096 and period 10 the window
// is a fortieth of the scan.
constexpr const char* checkperiods = "64";

// The local background's window half side, for scans whose background is uneven: larger than a
// spot of the largest period gridfind is made for, small beside a ramp.
constexpr const char* backgroundradius = "32";

// `word` quoted for a POSIX shell: as it is when it holds only characters no shell treats
// specially, else in single quotes.
std::string shellquoted(const std::string& word);

}  // namespace gridfind
