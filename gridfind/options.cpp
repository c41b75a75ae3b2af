/*
 * Turns argv into a commandline in two passes. The getopt loop first only stores what each option
 * was given, as text where a check is needed; the checks after it then run in a fixed order and
 * the first one that fails decides the message. Values that are wrong in themselves end as
 * refused, options that do not fit together as usage, and only a command line that passes every
 * check ends as run. The valid functions rest on digits(), which takes no sign, space or exponent.
 */
#include "options.h"

#include <getopt.h>

#include "processes.h"

namespace gridfind {

namespace {

bool digits(const std::string& text, std::size_t from, std::size_t to) {
  // An empty range is not a number. This is what refuses "1.", ".5" and an empty threshold.
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// One period: digits, optionally a point and digits, at least 1.
bool validperiod(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::size_t whole = point == std::string::npos ? text.size() : point;
  if (!digits(text, 0, whole)) return false;
  if (point != std::string::npos && !digits(text, point + 1, text.size())) return false;
  // At least 1 means a nonzero digit before the point. For "0.5" whole is 1 and the first
  // character other than '0' is the point at 1, so it is refused; "010.5" has its '1' at 1, below
  // whole = 3, and passes. For "00" the search gives npos, which is never below whole.
  return text.find_first_not_of('0') < whole;
}

// The values of the long options that have no short one.
enum : int {
  // Starts above every character value, so that no long option collides with a short one's letter;
  // named() relies on this to tell them apart.
  optkeep = 256,
  optthreshold,
  optinvert,
  optchannel,
  optwith,
  optgridon,
  opttimes,
  optsteps,
  optbatch,
  optrow,
  optsummary,
  opthelp,
  optversion,
};

// A null third field makes getopt_long return the fourth, so --period and -p reach the same case.
// The all-zero entry ends the table and must stay last.
const option longoptions[] = {
    {"period", required_argument, nullptr, 'p'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"keep", no_argument, nullptr, optkeep},
    {"threshold", required_argument, nullptr, optthreshold},
    {"invert", no_argument, nullptr, optinvert},
    {"channel", required_argument, nullptr, optchannel},
    {"with", required_argument, nullptr, optwith},
    {"gridon", required_argument, nullptr, optgridon},
    {"times", required_argument, nullptr, opttimes},
    {"steps", no_argument, nullptr, optsteps},
    {"batch", required_argument, nullptr, optbatch},
    {"row", required_argument, nullptr, optrow},
    {"summary", required_argument, nullptr, optsummary},
    {"help", no_argument, nullptr, opthelp},
    {"version", no_argument, nullptr, optversion},
    {nullptr, 0, nullptr, 0},
};

// The option getopt_long stopped at, as the user wrote it: "-x", or "--name" without its value.
std::string named(char** argv, int optind, int optopt) {
  // A short option is taken from optopt, not from argv: inside a bundle such as -qx, getopt may
  // not have moved past the word yet.
  if (optopt > 0 && optopt < optkeep) return std::string("-") + static_cast<char>(optopt);
  // For a long option getopt has already stepped over the word, so it stands just before optind.
  // "--nosuch=3" is cut to "--nosuch".
  std::string word = argv[optind - 1];
  const std::size_t equals = word.find('=');
  if (equals != std::string::npos) word.erase(equals);
  return word;
}

// Starts from a fresh commandline, so the options read so far are dropped and only the message
// goes back.
commandline wrongshape(std::string message) {
  commandline c;
  c.what = parsed::usage;
  c.message = std::move(message);
  return c;
}

}  // namespace

bool validhint(const std::string& hint) {
  const std::size_t comma = hint.find(',');
  if (comma == std::string::npos) return validperiod(hint);
  // Splits at the first comma only: "20,30,40" leaves "30,40" as the second period, which the
  // digit check refuses, as it does the empty part of "20,".
  return validperiod(hint.substr(0, comma)) && validperiod(hint.substr(comma + 1));
}

bool validthreshold(const std::string& threshold) {
  return digits(threshold, 0, threshold.size());
}

bool validchannel(const std::string& channel) {
  return channel == "red" || channel == "green" || channel == "blue" || channel == "luma";
}

// Long by design: one case per option, each with its check, reads best as one switch.
commandline parse(int argc, char** argv) {
  commandline c;
  options& o = c.o;
  std::string jobs;
  std::string gridon;
  // These flags tell an option given with an empty value, as in "--threshold=", from one not
  // given; the strings alone are empty in both cases.
  bool jobsgiven = false, hintgiven = false, thresholdgiven = false, timesgiven = false;
  // getopt_long keeps its place between calls: each parse starts it afresh, messages its own.
  optind = 0;
  opterr = 0;
  // The leading ':' makes getopt_long return ':' for a missing value, apart from '?' for an
  // unknown option, so the two get different messages.
  for (int opt; (opt = getopt_long(argc, argv, ":p:j:qv", longoptions, nullptr)) != -1;) {
    switch (opt) {
      case 'p':
        o.hint = optarg;
        hintgiven = true;
        break;
      case 'j':
        jobs = optarg;
        jobsgiven = true;
        break;
      case 'q':
        o.quiet = true;
        break;
      case 'v':
        o.verbose = true;
        break;
      case optkeep:
        o.keep = true;
        break;
      case optthreshold:
        o.threshold = optarg;
        thresholdgiven = true;
        break;
      case optinvert:
        o.invert = true;
        break;
      case optchannel:
        o.channel = optarg;
        break;
      case optwith:
        // Gathers one entry per use, in order; for the other options with a value, the last use
        // wins.
        o.with.emplace_back(optarg);
        break;
      case optgridon:
        gridon = optarg;
        break;
      case opttimes:
        o.times = optarg;
        timesgiven = true;
        break;
      case optsteps:
        o.steps = true;
        break;
      case optbatch:
        o.batch = optarg;
        break;
      case optrow:
        o.row = optarg;
        break;
      case optsummary:
        o.summary = optarg;
        break;
      case opthelp:
        // Returns at once: the values are not checked yet, so a bad one does not keep the help
        // from being shown.
        c.what = parsed::help;
        return c;
      case optversion:
        c.what = parsed::version;
        return c;
      case ':':
        return wrongshape("option '" + named(argv, optind, optopt) + "' needs a value");
      default:
        return wrongshape("unknown option '" + named(argv, optind, optopt) + "'");
    }
  }
  // getopt_long has moved the operands behind the options, so whatever is left from optind on is
  // an operand, words after "--" included.
  for (int i = optind; i < argc; ++i) o.operands.push_back(argv[i]);
  // Set ahead of the checks, so that each of them need only fill in the message and return; the
  // last lines change it to run.
  c.what = parsed::refused;
  if (!jobsgiven) {
    o.jobs = processes::processors();
  } else if (!processes::parseparallel(jobs.c_str(), o.jobs)) {
    c.message = "-j takes a whole number from 1 to " + std::to_string(processes::mostparallel) +
                ": " + jobs;
    return c;
  }
  if (hintgiven && !validhint(o.hint)) {
    c.message = "a period hint is a number of at least 1, or two separated by a comma: " + o.hint;
    return c;
  }
  if (thresholdgiven && !validthreshold(o.threshold)) {
    c.message = "a threshold is a whole number of at least 0: " + o.threshold;
    return c;
  }
  if (!o.channel.empty() && !validchannel(o.channel)) {
    c.message = "--channel takes red, green, blue or luma: " + o.channel;
    return c;
  }
  // The channels beyond the first are known once the pages of the files are counted.
  if (!gridon.empty()) {
    // The digit check comes first because stoul throws on text without a number, and three digits
    // at most keep the value to 999. "007" gives 7; "0" and "000" are refused, as 0 means that the
    // option was not given.
    if (!digits(gridon, 0, gridon.size()) || gridon.size() > 3 || std::stoul(gridon) < 1) {
      c.message = "--gridon takes a channel, a whole number from 1: " + gridon;
      return c;
    }
    o.gridon = static_cast<unsigned>(std::stoul(gridon));
  }
  if (!o.with.empty() && !o.batch.empty()) {
    return wrongshape("--with names further channels of one scan, not of a batch");
  }
  if (!o.with.empty() && o.invert) {
    return wrongshape("--invert and --with: dark spots are taken on one channel only");
  }
  if (timesgiven && o.times.empty()) {
    c.message = "--times needs the name of a file";
    return c;
  }
  if (o.quiet && o.verbose) return wrongshape("-q and -v say opposite things");
  if (!o.batch.empty()) {
    if (!o.times.empty()) return wrongshape("--times times the steps of one scan, not of a batch");
    if (o.operands.empty()) return wrongshape("--batch needs the scans or folders of scans");
  } else if (o.summary.empty() && o.operands.size() > 2) {
    return wrongshape("extra operand '" + o.operands[2] + "'");
  }
  c.what = parsed::run;
  return c;
}

}  // namespace gridfind
