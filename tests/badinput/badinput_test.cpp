// Every program against the input that people and other programs get wrong: empty and binary
// files, numbers beyond 32 bits, "nan" and "inf", negative sizes and periods, lines of several
// megabytes, a directory or a missing file where a file is expected, an output folder that does
// not exist, and every wrong count of arguments. Each row gives the exit status, the whole error
// stream, and what must or must not be written.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

// Bytes of every value, the same on every run.
std::string garbage() {
  // The fixed seed and the standard's exact definition of mt19937 give the same bytes on every
  // call. The setcut row relies on this: it calls garbage() once for the input and again for the
  // file it expects back.
  std::mt19937 random(99);
  // Sized up front, so a zero byte drawn below stays inside the string as data instead of ending
  // it.
  std::string bytes(4096, '\0');
  // A plain remainder instead of std::uniform_int_distribution, whose results may differ between
  // standard libraries.
  for (char& b : bytes) b = static_cast<char>(random() % 256);
  return bytes;
}

// A text line of `count` numbers, several megabytes long.
std::string longline(std::size_t count, const std::string& number) {
  std::string s;
  // Exact size: one space after each number and one newline. 2000000 times "0" takes 2000000 * 2 +
  // 1 = 4000001 bytes, so the appends below never reallocate.
  s.reserve(count * (number.size() + 1) + 1);
  // `number` may be a whole record with spaces in it. The last one is followed by a space too,
  // which setcut has to copy unchanged for its row to pass.
  for (std::size_t i = 0; i < count; ++i) s += number + " ";
  return s + "\n";
}

// Progress lines of a spotbox run that gets as far as writing its output. They follow the "Image
// is" line; rows that end while reading spell out their shorter stream instead.
const std::string phases =
    "S - Reading input\nD - Reading input\nS - Creating groups\nD - Creating groups\n"
    "S - Finding group limits\nD - Finding group limits\nS - Drawing output\nD - Drawing output\n"
    "S - Writing output\nD - Writing output\n";

// Runs that fail must leave both output files as they were, while runs that get through must
// replace them, even when the result is empty.
TEST(badinput, spotbox) {
  // One of these opens the error stream of the runs with a valid argument count, except where the
  // limits are given as numbers. It is expected even for a missing image, so it has to be printed
  // before the image is read.
  const std::string limits = "Limits are 3 to 20\n", disabled = "Limits are disabled\n";
  // Differs from anything spotbox would write, so a file truncated or rewritten too early shows up
  // in the comparison.
  const std::string old = "kept from before";
  // The state expected after a failed run. The values are optional because a row can also expect a
  // file to be absent, as the one with the folder "none" does with std::nullopt.
  const std::map<std::string, std::optional<std::string>> untouched = {{"boxes.pgm", old},
                                                                       {"groups.txt", old}};
  // The same contents as `untouched`, but put in place before the run, hence plain strings.
  const std::map<std::string, std::string> outputs = {{"boxes.pgm", old}, {"groups.txt", old}};
  const std::vector<std::string> run = {"in.pgm", "boxes.pgm", "groups.txt"};
  const std::vector<std::string> nolimits = {"in.pgm", "boxes.pgm", "groups.txt", "-nolimits"};
  // The header gives columns before rows while the messages print rows first, so "P2 2 1" is
  // reported as 1x2. In "7 99999999999" the 7 is read and the next number does not fit, which
  // makes 1 of 2 pixels; "nan" stops the reading at 0 of 2. A width that does not fit is no
  // failure here: the image counts as 0x0 and the run goes on to write an empty picture. With
  // limits -5 to -1, the group of one pixel is dropped and its pixel written as 0.
  const harness::golden rows[] = {
      harness::row("empty image")
          .args(run)
          .given(outputs)
          .given({{"in.pgm", ""}})
          .status(1)
          .err(limits)
          .files(untouched),
      harness::row("binary garbage")
          .args(run)
          .given(outputs)
          .given({{"in.pgm", garbage()}})
          .status(1)
          .err(limits)
          .files(untouched),
      harness::row("missing image").args(run).given(outputs).status(1).err(limits).files(untouched),
      harness::row("a directory as image")
          .args({".", "boxes.pgm", "groups.txt"})
          .given(outputs)
          .status(1)
          .err(limits)
          .files(untouched),
      harness::row("a pixel beyond 32 bits ends the data")
          .args(nolimits)
          .given(outputs)
          .given({{"in.pgm", "P2 2 1 255 7 99999999999"}})
          .status(1)
          .err(disabled + "Image is 1x2 with max graylevel 255\nS - Reading input\n"
                          "spotbox: in.pgm: the image data ends after 1 of 2 pixels\n")
          .files(untouched),
      harness::row("nan and inf are no pixels")
          .args(nolimits)
          .given(outputs)
          .given({{"in.pgm", "P2 2 1 255 nan inf"}})
          .status(1)
          .err(disabled + "Image is 1x2 with max graylevel 255\nS - Reading input\n"
                          "spotbox: in.pgm: the image data ends after 0 of 2 pixels\n")
          .files(untouched),
      harness::row("a size beyond 32 bits cannot be held")
          .args(run)
          .given(outputs)
          .given({{"in.pgm", "P2 99999999999 2 255 1 2"}})
          .err(limits + "Image is 0x0 with max graylevel 0\n" + phases)
          .files({{"boxes.pgm", "P2\n0 0\n255\n"}, {"groups.txt", ""}}),
      harness::row("negative size limits keep nothing")
          .args({"in.pgm", "boxes.pgm", "groups.txt", "-5", "-1"})
          .given(outputs)
          .given({{"in.pgm", "P2 1 1 255 9"}})
          .err("Limits are -5 to -1\nImage is 1x1 with max graylevel 255\n" + phases)
          .files({{"boxes.pgm", "P2\n1 1\n255\n0\n"}, {"groups.txt", ""}}),
      harness::row("a pixel line of several megabytes")
          .args(nolimits)
          .given(outputs)
          .given({{"in.pgm", "P2 1000000 2 255\n" + longline(2000000, "0")}})
          .err(disabled + "Image is 2x1000000 with max graylevel 255\n" + phases)
          .files({{"groups.txt", ""}}),
      harness::row("outputs in a folder that does not exist")
          .args({"in.pgm", "none/boxes.pgm", "none/groups.txt", "-nolimits"})
          .given({{"in.pgm", "P2 1 1 255 9"}})
          .err(disabled + "Image is 1x1 with max graylevel 255\n" + phases)
          .files({{"none/boxes.pgm", std::nullopt}, {"none/groups.txt", std::nullopt}}),
      harness::row("no argument").status(1).err("argc = 1, exiting\n"),
      harness::row("two arguments")
          .args({"in.pgm", "boxes.pgm"})
          .status(1)
          .err("argc = 3, exiting\n"),
      harness::row("six arguments")
          .args({"a", "b", "c", "d", "e", "f"})
          .status(1)
          .err("argc = 7, exiting\n"),
  };
  for (const harness::golden& r : rows) harness::expectgolden("spotbox", r);
}

// The exit status tells the causes apart: 1 for a wrong argument count, 2 for an unusable image, 3
// for too little memory, 4 for a bad hint or no period found.
TEST(badinput, pitchfold) {
  // There is no "D - Calculating periodicity" at the end because the run stops inside that phase,
  // and the reason follows directly.
  const std::string tiny =
      "Image is 2x3 with max graylevel 255\nS - Reading input\n"
      "D - Reading input\nS - Calculating periodicity\n";
  const std::string nopeak = "pitchfold: no period along the rows: the coarse scan has no peak\n";
  // A bad hint is reported without the "Image is" line, so it has to be checked before the image
  // is announced. 1e39 is refused because the largest float is about 3.4e38. 99999999999 does fit,
  // but floats of that size lie 8192 apart, so it becomes 99999997952, the row count in the memory
  // message. Unlike spotbox, pitchfold refuses a 0x0 image.
  const harness::golden rows[] = {
      harness::row("empty image").args({"in.pgm"}).given({{"in.pgm", ""}}).status(2),
      harness::row("binary garbage")
          .args({"in.pgm", "fold"})
          .given({{"in.pgm", garbage()}})
          .status(2),
      harness::row("missing image").args({"in.pgm"}).status(2),
      harness::row("a directory as image").args({"."}).status(2),
      harness::row("an image without a grid")
          .args({"in.pgm"})
          .given({{"in.pgm", "P2 3 2 255 1 2 3 4 5 6"}})
          .status(4)
          .err(tiny + nopeak),
      harness::row("nan and inf end the pixels")
          .args({"in.pgm"})
          .given({{"in.pgm", "P2 3 2 255 1 nan inf 4 5 6"}})
          .status(2)
          .err("Image is 2x3 with max graylevel 255\nS - Reading input\n"
               "pitchfold: in.pgm: the image data ends after 1 of 6 pixels\n"),
      harness::row("a negative period hint")
          .args({"in.pgm", "fold", "-5"})
          .given({{"in.pgm", "P2 3 2 255 1 2 3 4 5 6"}})
          .status(4)
          .err("pitchfold: period hint \"-5\" is not a number of at least 1\n"),
      harness::row("a hint of nan")
          .args({"in.pgm", "fold", "nan"})
          .given({{"in.pgm", "P2 3 2 255 1 2 3 4 5 6"}})
          .status(4)
          .err("pitchfold: period hint \"nan\" is not a number of at least 1\n"),
      harness::row("a hint beyond single precision")
          .args({"in.pgm", "fold", "1e39"})
          .given({{"in.pgm", "P2 3 2 255 1 2 3 4 5 6"}})
          .status(4)
          .err("pitchfold: period hint \"1e39\" is not a number of at least 1\n"),
      harness::row("a hint of more rows than memory holds")
          .args({"in.pgm", "fold", "99999999999"})
          .given({{"in.pgm", "P2 3 2 255 1 2 3 4 5 6"}})
          .status(3)
          .err("Image is 2x3 with max graylevel 255\nS - Reading input\nD - Reading input\n"
               "S - Calculating periodicity\n"
               "pitchfold: not enough memory to fold the image into 99999997952 x 3 cells\n"),
      harness::row("a size beyond 32 bits")
          .args({"in.pgm"})
          .given({{"in.pgm", "P2 99999999999 2 255 1 2"}})
          .status(2)
          .err("Image is 0x0 with max graylevel 0\n"
               "pitchfold: in.pgm: an image of 0x0 pixels has nothing to fold\n"),
      harness::row("no argument").status(1),
      harness::row("four arguments").args({"in.pgm", "fold", "12", "x"}).status(1),
  };
  for (const harness::golden& r : rows) harness::expectgolden("pitchfold", r);
}

// The size is the eighth field of a record. An overflowing first field therefore leaves the result
// the same as for a sound record of size 8.
TEST(badinput, sizefit) {
  // Expected when nothing could be read as a record. Sizes that were read but all fall outside the
  // bounds give a different message, though the status is 1 in both cases.
  const std::string none = "sizefit: no group record with a size on standard input\n";
  // The sign of a nan is part of the compared text, so reordering the arithmetic can break a row
  // without changing a number. The second value of a result line is the share of the sizes and the
  // fourth its running sum: one size gives 1 and 1, two give 0.5 and 0.5, then 0.5 and 1. The nan
  // record comes first in the input but last in the output, after inf. A directory can be opened
  // but not read, and must not pass for empty input.
  const harness::golden rows[] = {
      harness::row("empty input").status(1).err(none),
      harness::row("binary garbage").in(garbage()).status(1).err(none),
      harness::row("an integer field beyond 32 bits")
          .in("99999999999 2 3 4 5 6 7 8 1\n")
          .out("8.000000 0.000000\n8.000000 1.000000 -nan 1.000000 -nan nan\n")
          .err("area 0.000000 mean 8.000000 stdev 0.000000 first 8.000000 last 8.000000\n"),
      harness::row("nan and inf sizes")
          .in("1 2 3 4 5 6 7 nan 1\n2 3 4 5 6 7 8 inf 1\n")
          .out("nan nan\ninf 0.500000 nan 0.500000 nan nan\nnan 0.500000 nan 1.000000 nan nan\n")
          .err("area nan mean nan stdev nan first inf last nan\n"),
      harness::row("negative bounds keep nothing")
          .args({"-9", "-5"})
          .in("1 2 3 4 5 6 7 8 1\n")
          .status(1)
          .err("sizefit: no size inside the bounds\n"),
      harness::row("records on one line of several megabytes")
          .in(longline(900000, "1 2 3 4 5 6 7 8 1"))
          .out("8.000000 0.000000\n8.000000 1.000000 -nan 1.000000 -nan nan\n")
          .err("area 0.000000 mean 8.000000 stdev 0.000000 first 8.000000 last 8.000000\n"),
      harness::row("a directory as standard input")
          .status(2)
          .err("sizefit: cannot read standard input: Is a directory\n")
          .inpath("."),
      harness::row("one argument is no bounds")
          .args({"9"})
          .in("1 2 3 4 5 6 7 8 1\n")
          .out("8.000000 0.000000\n8.000000 1.000000 -nan 1.000000 -nan nan\n")
          .err("area 0.000000 mean 8.000000 stdev 0.000000 first 8.000000 last 8.000000\n"),
  };
  for (const harness::golden& r : rows) harness::expectgolden("sizefit", r);
}

// Six arguments are needed; the rows with none, five and seven check both sides of that count.
TEST(badinput, latticeplot) {
  // 99999999999 is clamped to 2147483647, which single precision rounds to 2147483648. In the
  // clamped row the vertical segments stand at 5 and 15 and the loop stops at 25, the first
  // position past maxx; the other direction starts beyond its end and draws nothing. Near 2^31
  // neighbouring floats are at least 128 apart, so adding 10 changes nothing and the loop could
  // not end, hence the refusal with status 2. Comparisons with nan are false, so nan draws
  // nothing.
  const harness::golden rows[] = {
      harness::row("no argument").status(1),
      harness::row("five arguments").args({"10", "3", "10", "3", "50"}).status(1),
      harness::row("seven arguments").args({"10", "3", "10", "3", "50", "50", "1"}).status(1),
      harness::row("integers beyond 32 bits are clamped")
          .args({"10", "99999999999", "10", "0", "20", "-99999999999"})
          .out("line 5.000000,2147483648.000000 5.000000,-2147483648.000000\n"
               "line 15.000000,2147483648.000000 15.000000,-2147483648.000000\n")
          .err("minx = 5.000000\nminy = 2147483648.000000\nmaxx = 15.000000\nmaxy = "
               "-2147483648.000000\n"
               "stopped at 25.000000\nstopped at 2147483648.000000\n"),
      harness::row("nan everywhere draws nothing")
          .args({"nan", "nan", "nan", "nan", "nan", "nan"})
          .err("minx = nan\nminy = nan\nmaxx = nan\nmaxy = nan\nstopped at nan\nstopped at nan\n"),
      harness::row("a negative spacing is refused")
          .args({"-10", "0", "-10", "0", "100", "100"})
          .status(2)
          .err("latticeplot: spacing -10 cannot advance the vertical segments to 105.000000\n"),
      harness::row("a spacing lost in single precision is refused")
          .args({"10", "0", "10", "0", "99999999999", "5"})
          .status(2)
          .err("latticeplot: spacing 10 cannot advance the vertical segments to "
               "2147483648.000000\n"),
  };
  for (const harness::golden& r : rows) harness::expectgolden("latticeplot", r);
}

TEST(badinput, sidelabel) {
  // Two segments from the same corner, (8, 8). Each one gets its own block in the output, closed
  // by "----", even when the group list is empty.
  const std::string grid =
      "line 8.000000,8.000000 8.000000,28.000000\n"
      "line 8.000000,8.000000 28.000000,8.000000\n";
  // The error stream repeats the segments in input order. H marks the one whose first coordinate
  // stays at 8, V the one whose second does.
  const std::string listing =
      "H - 8.000000 8.000000 - 8.000000 28.000000\n"
      "V - 8.000000 8.000000 - 28.000000 8.000000\n";
  // An output line carries the seventh field as 1: and the sixth as 2:, so "1 2 3 4 5 6 7 8 1"
  // becomes "1:7 2:6" and negative centres keep their signs. The first field does not show up,
  // which is why its overflow does no harm. The record is listed once for each of the two
  // segments. For the list of 500000 records the standard output is not spelled out, while the
  // error stream is still compared.
  const harness::golden rows[] = {
      harness::row("no argument").status(1),
      harness::row("one argument").args({"groups.txt"}).status(1),
      harness::row("three arguments").args({"a", "b", "c"}).status(1),
      harness::row("missing group list")
          .args({"groups.txt", "lines.txt"})
          .given("lines.txt", grid)
          .status(2),
      harness::row("a directory as line list")
          .args({"groups.txt", "."})
          .given("groups.txt", "")
          .status(2),
      harness::row("empty group list")
          .args({"groups.txt", "lines.txt"})
          .given("groups.txt", "")
          .given("lines.txt", grid)
          .out("----\n----\n")
          .err(listing),
      harness::row("binary garbage as group list")
          .args({"groups.txt", "lines.txt"})
          .given("groups.txt", garbage())
          .given("lines.txt", grid)
          .out("----\n----\n")
          .err(listing),
      harness::row("binary garbage as line list")
          .args({"groups.txt", "lines.txt"})
          .given("groups.txt", "1 2 3 4 5 6 7 8 1\n")
          .given("lines.txt", garbage()),
      harness::row("an integer beyond 32 bits")
          .args({"groups.txt", "lines.txt"})
          .given("groups.txt", "99999999999 2 3 4 5 6 7 8 1\n")
          .given("lines.txt", grid)
          .out("-1 1:7 2:6\n----\n-1 1:7 2:6\n----\n")
          .err(listing),
      harness::row("negative centres")
          .args({"groups.txt", "lines.txt"})
          .given("groups.txt", "1 -2 -3 -4 -5 -6 -7 8 1\n")
          .given("lines.txt", grid)
          .out("-1 1:-7 2:-6\n----\n-1 1:-7 2:-6\n----\n")
          .err(listing),
      harness::row("nan ends drop the segments")
          .args({"groups.txt", "lines.txt"})
          .given("groups.txt", "1 2 3 4 5 6 7 8 1\n")
          .given("lines.txt", "line 10.0,nan 20.0,nan\nline nan,5 nan,50\n"),
      harness::row("a group list of several megabytes on one line")
          .args({"groups.txt", "lines.txt"})
          .given("groups.txt", longline(500000, "1 2 3 4 5 6 7 8 1"))
          .given("lines.txt", grid)
          .anyout()
          .err(listing),
  };
  for (const harness::golden& r : rows) harness::expectgolden("sidelabel", r);
}

// Output files are numbered from 1, and "list-1.svm" must not appear when there is nothing to copy
// or the run is refused.
TEST(badinput, setcut) {
  // The "----" line ends a list and is not copied, so the long line comes back without it. Garbage
  // has to return byte for byte, with zero bytes kept and no newline added. Status 1 stands for a
  // wrong argument count, 2 for a missing folder and 3 for unreadable input.
  const harness::golden rows[] = {
      harness::row("no argument").in("+1 1:2 2:3\n").status(1).nofile("list-1.svm"),
      harness::row("two arguments")
          .args({".", "."})
          .in("+1 1:2 2:3\n")
          .status(1)
          .nofile("list-1.svm"),
      harness::row("a folder that does not exist")
          .args({"none"})
          .in("+1 1:2 2:3\n")
          .status(2)
          .nofile("none/list-1.svm"),
      harness::row("empty input").args({"."}).nofile("list-1.svm"),
      harness::row("binary garbage is copied as it is")
          .args({"."})
          .in(garbage())
          .file("list-1.svm", garbage()),
      harness::row("a line of several megabytes")
          .args({"."})
          .in(longline(1000000, "+1") + "----\n")
          .file("list-1.svm", longline(1000000, "+1")),
      harness::row("a directory as standard input")
          .args({"."})
          .status(3)
          .err("setcut: cannot read standard input: Is a directory\n")
          .nofile("list-1.svm")
          .inpath("."),
  };
  for (const harness::golden& r : rows) harness::expectgolden("setcut", r);
}

TEST(badinput, boundeq) {
  // Stops after "rho " so that the row can supply the value. The total_sv beyond 32 bits is there
  // to show that it does not keep the model from being read.
  const std::string header =
      "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv 99999999999\nrho ";
  const harness::golden rows[] = {
      harness::row("empty input"),
      harness::row("a text file")
          .in("line 1,2 3,4\n")
          .err("String line does not match expected svm_type\n"),
      harness::row("nan and inf")
          .in(header + "nan\nlabel 1 -1\nnr_sv 1 1\nSV\ninf 1:10 2:2\n")
          .out("x=1.000000\ny=-nan\nr=-nan\n"),
      harness::row("a token of several megabytes")
          .in(std::string(3000000, 'x') + "\n")
          .err("String " + std::string(4096, 'x') + "... does not match expected svm_type\n"),
      harness::row("a directory as standard input")
          .status(1)
          .err("boundeq: cannot read standard input: Is a directory\n")
          .inpath("."),
      harness::row("arguments are ignored").args({"a", "b"}),
  };
  for (const harness::golden& r : rows) harness::expectgolden("boundeq", r);
}

}  // namespace
