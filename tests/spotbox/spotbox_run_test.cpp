/*
 * Runs the whole spotbox program on small images and checks its box image, group list, error
 * stream and exit status. Images are drawn as text art and turned into input files, and fullrun
 * composes the progress text of a run that reaches its end. The image helper joins these into one
 * golden case for the grouping tests. The other tests build their rows directly, to cover
 * command-line limits, argument counts, unreadable input, odd headers and failing outputs. Several
 * of them plant old output files first, to see whether a run replaces them or leaves them alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art.h"
#include "run.h"

namespace {

using harness::golden;

const std::vector<std::string> eight = {"........", ".######.", ".######.", ".######.",
                                        ".######.", ".######.", "........", "........"};
// A kept group is drawn as the outline of its box, here rows 1 to 5 and columns 1 to 6. Inner
// pixels turn to 0 although they were on in the input.
const std::vector<std::string> eightboxes = {"........", ".######.", ".#....#.", ".#....#.",
                                             ".#....#.", ".######.", "........", "........"};

// What a complete run writes on the error stream.
std::string fullrun(const std::string& limits, const std::string& image) {
  // The limits and image lines come before the first step, so a run that stops early still shows
  // them; the header cases build on this order. Each step then has a start line and a done line.
  return limits + "\n" + image + "\n" +
         "S - Reading input\nD - Reading input\n"
         "S - Creating groups\nD - Creating groups\n"
         "S - Finding group limits\nD - Finding group limits\n"
         "S - Drawing output\nD - Drawing output\n"
         "S - Writing output\nD - Writing output\n";
}

const std::string defaults = "Limits are 3 to 20";
const std::string disabled = "Limits are disabled";

// Rows come first here, while a PGM header gives the width first: "P2 3 0 255" is reported as 0x3.
std::string imageline(int rows, int columns) {
  return "Image is " + std::to_string(rows) + "x" + std::to_string(columns) +
         " with max graylevel 255";
}

std::string imageline(const std::vector<std::string>& art) {
  return imageline(static_cast<int>(art.size()), artcolumns(art));
}

// A run on `art` whose box image and group list are checked.
golden image(const char* name, const std::vector<std::string>& art,
             std::vector<std::string> options, const std::vector<std::string>& boxes,
             const std::string& list) {
  std::vector<std::string> args = {"in.pgm", "boxes.pgm", "groups.txt"};
  args.insert(args.end(), options.begin(), options.end());
  std::string limits = defaults;
  // Mirrors how the program reads its options: a lone argument matters only if it is exactly
  // -nolimits, and any other lone argument leaves the defaults.
  if (options.size() == 1 && options[0] == "-nolimits") limits = disabled;
  // Copies the arguments as typed, which fits only numbers that print unchanged, such as 29. A
  // value like 1e6 is printed as 1e+06, so the limits test spells out its own lines.
  if (options.size() == 2) limits = "Limits are " + options[0] + " to " + options[1];
  return harness::row(name)
      .args(args)
      .given("in.pgm", artpgm(art))
      .err(fullrun(limits, imageline(art)))
      .file("boxes.pgm", artwritten(boxes))
      .file("groups.txt", list);
}

std::vector<std::string> filled(int rows, int columns, char c = '#') {
  return std::vector<std::string>(std::size_t(rows), std::string(std::size_t(columns), c));
}

std::vector<std::string> outline(int rows, int columns) {
  std::vector<std::string> art = filled(rows, columns);
  // The first and last rows stay solid, and each row between them keeps its two end pixels. Such
  // rows need at least 2 columns, because columns - 2 is converted to an unsigned length.
  for (int r = 1; r + 1 < rows; ++r)
    art[std::size_t(r)].replace(1, std::size_t(columns - 2), std::size_t(columns - 2), '.');
  return art;
}

std::vector<std::string> diagonals(int side) {
  std::vector<std::string> art = filled(side, side, '.');
  // For an even side the two diagonals touch in a 2 x 2 block at the centre, and diagonal
  // neighbours join, so all of it is one group. With side 10 only 20 pixels are on, yet the box
  // covers the whole image.
  for (int i = 0; i < side; ++i)
    art[std::size_t(i)][std::size_t(i)] = art[std::size_t(i)][std::size_t(side - 1 - i)] = '#';
  return art;
}

// A list line holds the label, the box as first row, first column, last row and last column, the
// centre, the size and the ratio, with a blank at the end. The centre is rounded down: columns 1
// to 6 give 3. A rejected group is neither drawn nor listed but still uses its label. In the 4 x 5
// case it takes 1, seven off pixels in each of rows 0 to 4 take 2 to 36, seven more in row 5 take
// 37 to 43, and the kept group gets 44.
TEST(spotbox, groups) {
  const golden cases[] = {
      image("eight by eight", eight, {}, eightboxes, "10 1 1 5 6 3 3 6.40312 0.833333 \n"),
      image("single pixel with limits", {"#"}, {}, {"."}, ""),
      image("single pixel without limits", {"#"}, {"-nolimits"}, {"#"}, "1 0 0 0 0 0 0 0 1 \n"),
      image("corner neighbours", {"#.", ".#"}, {"-nolimits"}, {"##", "##"},
            "1 0 0 1 1 0 0 1.41421 1 \n"),
      image("off pixels advance the label", {".9..9"}, {"-nolimits"}, {".#..#"},
            "2 0 1 0 1 0 1 0 1 \n4 0 4 0 4 0 4 0 1 \n"),
      image("4 x 5 rejected, 5 x 6 kept",
            {"#####........", "#####........", "#####........", "#####........", ".............",
             ".......######", ".......######", ".......######", ".......######", ".......######"},
            {},
            {".............", ".............", ".............", ".............", ".............",
             ".......######", ".......#....#", ".......#....#", ".......#....#", ".......######"},
            "44 5 7 9 12 7 9 6.40312 0.833333 \n"),
      image("21 x 22 at limits 29 29", filled(21, 22), {"29", "29"}, outline(21, 22),
            "1 0 0 20 21 10 10 29 0.954545 \n"),
      image("sparse diagonals", diagonals(10), {"-nolimits"}, outline(10, 10),
            "1 0 0 9 9 4 4 12.7279 1 \n"),
      image("centre of rows 2 to 5",
            {"......", "......", ".####.", ".####.", ".####.", ".####.", "......"}, {},
            {"......", "......", ".####.", ".#..#.", ".#..#.", ".####.", "......"},
            "14 2 1 5 4 3 2 4.24264 1 \n"),
      image("group on the image border",
            {".......", ".......", "..#####", "..#####", "..#####", "..#####", "..#####"}, {},
            {".......", ".......", "..#####", "..#...#", "..#...#", "..#...#", "..#####"},
            "17 2 2 6 6 4 4 5.65685 1 \n"),
      image("values other than 255 and negative ones are on", {"-1", "9-"}, {"-nolimits"},
            {"##", "##"}, "1 0 0 1 1 0 0 1.41421 1 \n"),
      image("no group kept", {"#.#", "...", "#.#"}, {}, filled(3, 3, '.'), ""),
  };
  for (const golden& c : cases) harness::expectgolden("spotbox", c);
}

// Limits as given on the command line, tried on the 8 x 8 image (size 6.40312) and on a 7 x 7
// square (size 8.4852813742385695).
TEST(spotbox, limits) {
  const std::string eightline = "10 1 1 5 6 3 3 6.40312 0.833333 \n";
  const std::vector<std::string> seven = filled(7, 7);
  const std::string sevenline = "1 0 0 6 6 3 3 8.48528 1 \n";
  struct limitcase {
    const char* name;
    std::vector<std::string> options;
    // A reference, so the image must outlive the table; both images used here do.
    const std::vector<std::string>& art;
    std::string limitsline;
    std::string list;
  };
  // Limits are narrowed to single precision before the comparison, while the size stays in double
  // precision. The value 8.4852813742385695 becomes about 4e-7 smaller, so the 7 x 7 square, whose
  // size is that very number, lies above it as an upper limit and is dropped, but passes when it
  // is the lower limit. Limits in the wrong order, or a lower limit that is not a number, keep
  // nothing and are no error.
  const limitcase cases[] = {
      {"-NOLIMITS is no switch", {"-NOLIMITS"}, eight, defaults, eightline},
      {"nolimits is no switch", {"nolimits"}, eight, defaults, eightline},
      {"a number alone is ignored", {"2.5"}, eight, defaults, eightline},
      {"a word converts to 0", {"5", "abc"}, eight, "Limits are 5 to 0", ""},
      {"%g format", {"0.1", "1e6"}, eight, "Limits are 0.1 to 1e+06", eightline},
      {"leading blanks and trailing text", {" 7x", "+8.5e0y"}, eight, "Limits are 7 to 8.5", ""},
      {"inverted limits", {"20", "3"}, eight, "Limits are 20 to 3", ""},
      {"narrowed before the upper test",
       {"3", "8.4852813742385695"},
       seven,
       "Limits are 3 to 8.48528",
       ""},
      {"narrowed before the lower test",
       {"8.4852813742385695", "20"},
       seven,
       "Limits are 8.48528 to 20",
       sevenline},
      {"six digits",
       {"1.23456789", "123456789"},
       seven,
       "Limits are 1.23457 to 1.23457e+08",
       sevenline},
      {"not a number", {"nan", "inf"}, seven, "Limits are nan to inf", ""},
  };
  for (const limitcase& c : cases) {
    std::vector<std::string> args = {"in.pgm", "boxes.pgm", "groups.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Only the error stream and the group list are compared here, as the drawing of boxes is
    // covered by the groups test.
    harness::expectgolden("spotbox", harness::row(c.name)
                                         .args(args)
                                         .given("in.pgm", artpgm(c.art))
                                         .err(fullrun(c.limitsline, imageline(c.art)))
                                         .file("groups.txt", c.list));
  }
}

TEST(spotbox, argumentcount) {
  // Three paths are required and at most two options may follow, so the counts 0, 2 and 6 are all
  // refused.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"in.pgm", "boxes.pgm"}, {"in.pgm", "boxes.pgm", "groups.txt", "1", "2", "3"}};
  for (const auto& args : wrong) {
    // The printed argc includes the program name, hence the + 1: an empty argument list is
    // reported as argc = 1. Neither output may have been created by then.
    harness::expectgolden("spotbox", harness::row("wrong count")
                                         .args(args)
                                         .given("in.pgm", artpgm(eight))
                                         .status(1)
                                         .err("argc = " + std::to_string(args.size() + 1) +
                                              ", exiting\nspotbox: usage: spotbox INPUT BOXIMAGE "
                                              "GROUPLIST [-nolimits | MINSIZE MAXSIZE]\n")
                                         .nofile("boxes.pgm")
                                         .nofile("groups.txt"));
  }
}

// Input that is not a readable "P2" image ends the run before any output is touched.
TEST(spotbox, badinput) {
  struct badcase {
    const char* name;
    std::string input;  // the path given as INPUT
    std::string file;   // the contents of in.pgm
  };
  // The magic must be the whole word "P2" in upper case. The garbage string carries its length of
  // 12, because it contains zero bytes that would otherwise end it. The directory and missing
  // cases fail for their path, whatever in.pgm holds.
  const badcase cases[] = {
      {"P5", "in.pgm", "P5 2 2 255 1 2 3 4"},
      {"lower case magic", "in.pgm", "p2 2 2 255 1 2 3 4"},
      {"longer magic", "in.pgm", "P2x 2 2 255 1 2 3 4"},
      {"empty", "in.pgm", ""},
      {"garbage", "in.pgm",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0\xff\xfe",
                   12)},
      {"missing", "missing.pgm", ""},
      {"directory", ".", ""},
  };
  for (const badcase& c : cases) {
    // The limits line is expected ahead of the message, as the arguments are handled before the
    // input. The planted "old" files must keep their contents, which fails if an output is opened
    // before the input has been accepted.
    harness::expectgolden("spotbox", harness::row(c.name)
                                         .args({c.input, "boxes.pgm", "groups.txt"})
                                         .given("in.pgm", c.file)
                                         .given("boxes.pgm", "old")
                                         .given("groups.txt", "old")
                                         .status(1)
                                         .err(defaults + "\nspotbox: " + c.input +
                                              " is not a readable plain PGM (P2) image\n")
                                         .file("boxes.pgm", "old")
                                         .file("groups.txt", "old"));
  }
}

TEST(spotbox, headers) {
  struct headercase {
    const char* name;
    std::string file;
    int status;
    std::string image;  // the "Image is" line, and what follows it when the run stops early
    std::optional<std::string> boxes, list;
  };
  // A header number that cannot be read counts as 0, as do those after it, so "P2 2" is an image
  // of 0 rows and 2 columns and the run completes. Rows at or below 0 give an empty image, but -1
  // columns with 5 rows are refused. Four pixels need at least 7 characters with their blanks, and
  // "7 7 7" has 5, so that file is refused before the reading step. In "12.5" the reading takes 12
  // and stops at the point, after 1 of 4 pixels.
  const headercase cases[] = {
      {"absurd size", "P2 2000000000 2000000000 255\n0\n", 2,
       "Image is 2000000000x2000000000 with max graylevel 255", "old", "old"},
      {"pixels beyond 32-bit labels", "P2 65536 32768 255\n0\n", 2,
       "Image is 32768x65536 with max graylevel 255", "old", "old"},
      {"negative width", "P2 -1 5 255\n", 2, "Image is 5x-1 with max graylevel 255", "old", "old"},
      {"negative height", "P2 5 -1 255\n", 0, "Image is -1x5 with max graylevel 255",
       "P2\n5 -1\n255\n", ""},
      {"no rows", "P2 3 0 255\n", 0, "Image is 0x3 with max graylevel 255", "P2\n3 0\n255\n", ""},
      {"no columns", "P2 0 3 255\n", 0, "Image is 3x0 with max graylevel 255", "P2\n0 3\n255\n",
       ""},
      {"comment line", "P2\n# scanned\n2 2 255\n1 1 1 1\n", 0, "Image is 0x0 with max graylevel 0",
       "P2\n0 0\n255\n", ""},
      {"header cut short", "P2 2", 0, "Image is 0x2 with max graylevel 0", "P2\n2 0\n255\n", ""},
      // Pixel data that ends early is refused: a file too short for its header before the grids
      // are allocated, a word that is no number as the reading meets it.
      {"pixels cut short", "P2 2 2 255 7 7 7", 1,
       "Image is 2x2 with max graylevel 255\n"
       "spotbox: in.pgm: the image data ends after 3 of 4 pixels",
       "old", "old"},
      {"decimal point", "P2 2 2 255 12.5 9 9 9", 1,
       "Image is 2x2 with max graylevel 255\nS - Reading input\n"
       "spotbox: in.pgm: the image data ends after 1 of 4 pixels",
       "old", "old"},
      {"maximum grey level is not checked", "P2 2 2 3 300 -300 5 0", 0,
       "Image is 2x2 with max graylevel 3", artwritten({"##", "##"}), "1 0 0 1 1 0 0 1.41421 1 \n"},
  };
  // "Image is RxC with ..." gives "spotbox: cannot hold an image of RxC pixels".
  auto cannothold = [](const std::string& image) {
    const std::size_t from = std::string("Image is ").size();
    return "spotbox: cannot hold an image of " + image.substr(from, image.find(" with") - from) +
           " pixels\n";
  };
  for (const headercase& c : cases) {
    // Status 0 expects the full progress text and status 2 the image line followed by the size
    // message. For status 1 the case's image string already carries the lines that follow, without
    // the final line end, which is added here.
    const std::string err = c.status == 0 ? fullrun(disabled, c.image)
                                          : disabled + "\n" + c.image + "\n" +
                                                (c.status == 2 ? cannothold(c.image) : "");
    // Limits are off so that the 2 x 2 case is kept: its size 1.41421 lies below the default lower
    // limit of 3.
    harness::expectgolden("spotbox", harness::row(c.name)
                                         .args({"in.pgm", "boxes.pgm", "groups.txt", "-nolimits"})
                                         .given("in.pgm", c.file)
                                         .given("boxes.pgm", "old")
                                         .given("groups.txt", "old")
                                         .status(c.status)
                                         .err(err)
                                         .file("boxes.pgm", c.boxes)
                                         .file("groups.txt", c.list));
  }
}

TEST(spotbox, outputs) {
  const std::string eightline = "10 1 1 5 6 3 3 6.40312 0.833333 \n";
  const std::string full = fullrun(defaults, imageline(eight));
  const std::string writing = "S - Writing output\n";
  // Places the message between the start and done lines of the writing step. The done line is
  // still expected, because a failed write does not end the run: the other output is completed and
  // the failure shows in exit status 3.
  auto failing = [&](const std::string& path) {
    std::string err = full;
    err.insert(err.find(writing) + writing.size(),
               "spotbox: cannot write " + path + ": No space left on device\n");
    return err;
  };
  // The old box image of 5000 bytes is far longer than 64 pixels need, so a file that was
  // overwritten without being cut to length would show a leftover tail. The full-disk cases fail
  // one output at a time and check the other file, which shows that neither depends on the other.
  // With the null device only the remaining file, if there is one, and the error stream can be
  // compared.
  const golden cases[] = {
      harness::row("box image in a missing folder")
          .args({"in.pgm", "none/boxes.pgm", "groups.txt"})
          .given("in.pgm", artpgm(eight))
          .err(full)
          .file("groups.txt", eightline),
      harness::row("group list in a missing folder")
          .args({"in.pgm", "boxes.pgm", "none/groups.txt"})
          .given("in.pgm", artpgm(eight))
          .err(full)
          .file("boxes.pgm", artwritten(eightboxes)),
      harness::row("existing outputs are replaced")
          .args({"in.pgm", "boxes.pgm", "groups.txt"})
          .given("in.pgm", artpgm(eight))
          .given("boxes.pgm", std::string(5000, 'x'))
          .given("groups.txt", "x")
          .err(full)
          .file("boxes.pgm", artwritten(eightboxes))
          .file("groups.txt", eightline),
      harness::row("box image to the null device: the same run and group list")
          .args({"in.pgm", "/dev/null", "groups.txt"})
          .given("in.pgm", artpgm(eight))
          .err(full)
          .file("groups.txt", eightline),
      harness::row("both outputs to the null device")
          .args({"in.pgm", "/dev/null", "/dev/null"})
          .given("in.pgm", artpgm(eight))
          .err(full),
      harness::row("full disk under the box image")
          .args({"in.pgm", "/dev/full", "groups.txt"})
          .given("in.pgm", artpgm(eight))
          .status(3)
          .err(failing("/dev/full"))
          .file("groups.txt", eightline),
      harness::row("full disk under the group list")
          .args({"in.pgm", "boxes.pgm", "/dev/full"})
          .given("in.pgm", artpgm(eight))
          .status(3)
          .err(failing("/dev/full"))
          .file("boxes.pgm", artwritten(eightboxes)),
  };
  for (const golden& c : cases) harness::expectgolden("spotbox", c);
}

}  // namespace
