#include "options.h"

#include <cstring>

#include "processes.h"

namespace gridfind {

const char* const usage =
    "usage: gridfind [-p PERIOD[,COLUMNPERIOD]] [-j N] [--keep] [--threshold T] [--invert] "
    "[--times FILE] [--] [IMAGE [OUTDIR]]\n"
    "       gridfind [OPTION]... --batch ROOT SCAN|FOLDER...\n";

namespace {

bool digits(const std::string& text, std::size_t from, std::size_t to) {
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
  return text.find_first_not_of('0') < whole;
}

}  // namespace

bool validhint(const std::string& hint) {
  const std::size_t comma = hint.find(',');
  if (comma == std::string::npos) return validperiod(hint);
  return validperiod(hint.substr(0, comma)) && validperiod(hint.substr(comma + 1));
}

bool validthreshold(const std::string& threshold) {
  return digits(threshold, 0, threshold.size());
}

commandline parse(int argc, char** argv) {
  commandline c;
  options& o = c.o;
  std::string jobs;
  bool jobsgiven = false, hintgiven = false, thresholdgiven = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "-p") {
      ok = value(o.hint);
      hintgiven = true;
    } else if (a == "-j") {
      ok = value(jobs);
      jobsgiven = true;
    } else if (a == "--threshold") {
      ok = value(o.threshold);
      thresholdgiven = true;
    } else if (a == "--batch") {
      ok = value(o.batch);
    } else if (a == "--row") {
      ok = value(o.row);
    } else if (a == "--summary") {
      ok = value(o.summary);
    } else if (a == "--times") {
      ok = value(o.times) && !o.times.empty();
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--invert") {
      o.invert = true;
    } else if (a == "--steps") {
      o.steps = true;
    } else if (a == "--help") {
      c.what = parsed::help;
      return c;
    } else if (a == "--version") {
      c.what = parsed::version;
      return c;
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      ok = false;
    } else {
      break;
    }
    if (!ok) {
      c.what = parsed::usage;
      return c;
    }
  }
  for (; i < argc; ++i) o.operands.push_back(argv[i]);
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
  c.what = parsed::run;
  return c;
}

}  // namespace gridfind
