// What every program does with --help and --version, with no arguments, and with a missing
// file or a directory where a file belongs: the status, the whole error stream, nothing on
// standard output, and a message that names the program unless its wording is an old one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run.h"

namespace {

// gridfind is not in this list; the test of where the options are answered adds it to a copy, and
// the other tests run without it.
const std::vector<std::string> programs = {
    "spotbox",     "pitchfold", "sizefit",   "latticeplot", "sidelabel", "setcut",    "boundeq",
    "spotgen",     "spotmask",  "gridshow",  "gridfit",     "gridwarp",  "framegrid", "sizelimits",
    "gridcompare", "settrim",   "gridtrain", "setbands",    "blockcut",  "channelsum"};

TEST(cli, helpandversion) {
  for (const std::string& name : programs) {
    SCOPED_TRACE(name);
    harness::scratch s;
    // A valid training point waits on standard input, so that a program that went on to its normal
    // work would have something to work on.
    harness::outcome help = harness::run(name, {"--help"}, s.dir(), "+1 1:2 2:3\n");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 looks at the start of the text alone, so 0 means that the help begins
    // with its usage line.
    EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\n  --version  "), std::string::npos) << help.out;
    harness::outcome version = harness::run(name, {"--version"}, s.dir());
    EXPECT_EQ(version.status, 0);
    // The version is compared as a whole line, with nothing before or after it.
    EXPECT_EQ(version.out, name + " " + SPOTGRID_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    // Nothing is made of the option: setcut once took it for its folder.
    EXPECT_TRUE(std::filesystem::is_empty(s.dir()));

    // Help that cannot be written must not pass for success. The exact status is left open here;
    // the message is the same for all the programs in the list.
    harness::outcome full = harness::run(name, {"--help"}, s.dir(), "", {"", "/dev/full"});
    EXPECT_NE(full.status, 0);
    EXPECT_EQ(full.err, name + ": cannot write standard output: No space left on device\n");
  }
}

// The help says "(as the only argument)" of --help and --version exactly where the program
// answers them only there: after another argument each is then what any other word would be.
TEST(cli, helpsayswhereitanswers) {
  // A copy, because the shared list is constant and must stay as the other tests expect it.
  std::vector<std::string> all = programs;
  all.push_back("gridfind");
  for (const std::string& name : all) {
    SCOPED_TRACE(name);
    harness::scratch s;
    const harness::outcome help = harness::run(name, {"--help"}, s.dir());
    // The newline ties the words to the end of a line, so the same phrase in running text is not
    // counted.
    const std::string where = " exit (as the only argument)\n";
    std::size_t said = 0;
    // Counts the lines that carry the remark. Without any, the first find gives npos and the count
    // stays 0.
    for (std::size_t at = help.out.find(where); at != std::string::npos;
         at = help.out.find(where, at + 1)) {
      ++said;
    }
    // Of both or of neither.
    const bool alone = said > 0;
    // Two stands for one line about --help and one about --version; a count of 1 would mean that
    // the help treats the two options differently.
    EXPECT_EQ(said, alone ? 2u : 0u) << help.out;
    const harness::outcome later = harness::run(name, {"x", "--help"}, s.dir());
    // Checks both directions at once. If the help carries the remark, "x --help" must not produce
    // the help with status 0; if it does not, exactly that must happen.
    EXPECT_EQ(later.status == 0 && later.out == help.out, !alone) << later.err;
    const harness::outcome version = harness::run(name, {"x", "--version"}, s.dir());
    EXPECT_EQ(version.status == 0 && version.out == name + " " + SPOTGRID_VERSION + "\n", !alone)
        << version.err;
  }
}

// Only as the sole argument: anywhere else --help is what it always was.
TEST(cli, helpamongotherarguments) {
  harness::scratch s;
  // Here --help takes the place of the input image. The line about the limits comes first because
  // spotbox prints it before it tries to read the image.
  harness::outcome o = harness::run("spotbox", {"--help", "b", "g"}, s.dir());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Limits are 3 to 20\nspotbox: --help is not a readable plain PGM (P2) image\n");
  // setcut takes one argument, so a second one brings the usage message whatever the first one
  // says.
  o = harness::run("setcut", {"--help", "x"}, s.dir());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "setcut: usage: setcut DIRECTORY < STREAM\n");
}

// One run of a program and what it must leave behind. Relative names in `args` and `in` refer to
// the entries that the loop below creates in a fresh folder. `oldwording` comes last and has a
// default, so that most rows can leave it out.
struct row {
  std::string program;
  std::string name;
  std::vector<std::string> args;
  std::string in;  // a path to open as standard input instead of an empty one
  int status;
  std::string err;
  bool oldwording = false;  // the error stream starts with a line that does not name the program
};

TEST(cli, failures) {
  const std::string limits = "Limits are 3 to 20\n";
  const std::string spotboxusage =
      "spotbox: usage: spotbox INPUT BOXIMAGE GROUPLIST [-nolimits | MINSIZE MAXSIZE]\n";
  // spotbox and pitchfold use this sentence for a missing file and for a folder alike, without the
  // system's reason, so both kinds of row share it.
  auto notp2 = [](const std::string& program, const std::string& path) {
    return program + ": " + path + " is not a readable plain PGM (P2) image\n";
  };
  // The system's own texts for the two failures, with the newline that ends the message.
  const std::string missing = "No such file or directory\n", folder = "Is a directory\n";
  // "none" must never be created: its rows depend on the name being absent. Statuses are fixed per
  // program: most use 1 for usage and 2 for a file, but setcut and settrim give 3 for unreadable
  // standard input and boundeq gives 1. boundeq without arguments reads an empty model and ends
  // quietly with 0. In the gridshow row with a folder as grid, the image has been read by then, so
  // its size line precedes the error.
  const row rows[] = {
      {"spotbox", "no arguments", {}, "", 1, "argc = 1, exiting\n" + spotboxusage, true},
      {"spotbox",
       "missing image",
       {"none.pgm", "b", "g"},
       "",
       1,
       limits + notp2("spotbox", "none.pgm"),
       true},
      {"spotbox",
       "folder as image",
       {"dir", "b", "g"},
       "",
       1,
       limits + notp2("spotbox", "dir"),
       true},
      {"pitchfold",
       "no arguments",
       {},
       "",
       1,
       "pitchfold: usage: pitchfold IMAGE [PREFIX [HINT]]\n"},
      {"pitchfold", "missing image", {"none.pgm"}, "", 2, notp2("pitchfold", "none.pgm")},
      {"pitchfold", "folder as image", {"dir"}, "", 2, notp2("pitchfold", "dir")},
      {"sizefit",
       "no arguments",
       {},
       "",
       1,
       "sizefit: no group record with a size on standard input\n"},
      {"sizefit",
       "folder as input",
       {},
       "dir",
       2,
       "sizefit: cannot read standard input: " + folder},
      {"latticeplot",
       "no arguments",
       {},
       "",
       1,
       "latticeplot: usage: latticeplot COLUMNPERIOD ROWOFFSET ROWPERIOD COLUMNOFFSET COLUMNLIMIT "
       "ROWLIMIT\n"},
      {"sidelabel", "no arguments", {}, "", 1, "sidelabel: usage: sidelabel GROUPLIST LINELIST\n"},
      {"sidelabel",
       "missing group list",
       {"none", "none"},
       "",
       2,
       "sidelabel: cannot read none: " + missing},
      {"sidelabel",
       "folder as line list",
       {"empty", "dir"},
       "",
       2,
       "sidelabel: cannot read dir: " + folder},
      {"setcut", "no arguments", {}, "", 1, "setcut: usage: setcut DIRECTORY < STREAM\n"},
      {"setcut",
       "missing folder",
       {"none"},
       "data",
       2,
       "setcut: cannot create none/list-1.svm: " + missing},
      {"setcut",
       "folder as input",
       {"dir"},
       "dir",
       3,
       "setcut: cannot read standard input: " + folder},
      {"boundeq", "no arguments", {}, "", 0, ""},
      {"boundeq",
       "folder as input",
       {},
       "dir",
       1,
       "boundeq: cannot read standard input: " + folder},
      {"spotgen",
       "no arguments",
       {},
       "",
       1,
       "spotgen: expected IMAGE and TRUTH (usage: spotgen [--name value]... IMAGE TRUTH)\n"},
      {"spotgen",
       "missing folder",
       {"none/i.pgm", "t"},
       "",
       2,
       "spotgen: cannot write none/i.pgm: " + missing},
      {"spotgen", "folder as output", {"dir", "t"}, "", 2, "spotgen: cannot write dir: " + folder},
      {"spotmask",
       "no arguments",
       {},
       "",
       1,
       "spotmask: usage: spotmask [--threshold T] [--invert] [--background RADIUS] [--channel C] "
       "[--binary] [--name NAME] INPUT OUTPUT\n"},
      {"spotmask",
       "missing image",
       {"none.pgm", "o"},
       "",
       2,
       "spotmask: cannot read none.pgm: " + missing},
      {"spotmask", "folder as image", {"dir", "o"}, "", 2, "spotmask: cannot read dir: " + folder},
      {"gridshow",
       "no arguments",
       {},
       "",
       1,
       "gridshow: usage: gridshow IMAGE GRID OUTPUT [GROUPLIST]\n"},
      {"gridshow",
       "missing image",
       {"none.pgm", "g", "o"},
       "",
       2,
       "gridshow: cannot read none.pgm: " + missing},
      {"gridshow",
       "folder as grid",
       {"image.pgm", "dir", "o"},
       "",
       2,
       "Image is 1x1 with max graylevel 255\ngridshow: cannot read dir: " + folder,
       true},
      {"gridfit",
       "no arguments",
       {},
       "",
       1,
       "gridfit: usage: gridfit [--hint P[,Q]] [--summary ROW] [--curves FILE] [--blocks LIST] "
       "[--clutter FILE] [--measure FILE [--measurename NAME]]... [--gridon WHAT] [--name NAME] "
       "[--channel C] [--found GROUPLIST] [--reason FILE] [--] SCAN MASKED GRID SPOTS "
       "LATTICE\n"},
      {"gridfit",
       "missing scan",
       {"none.pgm", "image.pgm", "g", "s", "l"},
       "",
       2,
       "gridfit: cannot read none.pgm: " + missing},
      {"gridfit",
       "folder as masked scan",
       {"image.pgm", "dir", "g", "s", "l"},
       "",
       2,
       "gridfit: cannot read dir: " + folder},
      {"gridwarp",
       "no arguments",
       {},
       "",
       1,
       "gridwarp: no such step or wrong number of arguments\n"
       "gridwarp: usage: gridwarp STEP ARGUMENTS...\n"},
      {"framegrid", "missing lattice", {"none"}, "", 2, "framegrid: cannot read none: " + missing},
      {"framegrid", "folder as lattice", {"dir"}, "", 2, "framegrid: cannot read dir: " + folder},
      {"sizelimits", "no arguments", {}, "", 1, "sizelimits: usage: sizelimits REPORT [LATTICE]\n"},
      {"sizelimits", "folder as report", {"dir"}, "", 2, "sizelimits: cannot read dir: " + folder},
      {"gridcompare",
       "missing lattice",
       {"none", "none", "none"},
       "",
       2,
       "gridcompare: cannot read none: " + missing},
      {"settrim", "no arguments", {}, "", 1, "settrim: usage: settrim LINES < STREAM > TRIMMED\n"},
      {"settrim", "missing line list", {"none"}, "", 2, "settrim: cannot open none: " + missing},
      {"settrim",
       "folder as input",
       {"empty"},
       "dir",
       3,
       "settrim: cannot read standard input: " + folder},
      {"gridtrain",
       "no arguments",
       {},
       "",
       1,
       "gridtrain: usage: gridtrain LINES SETDIR IMAGE GRID\n"},
      {"gridtrain",
       "missing line list",
       {"none", "dir", "image.pgm", "g"},
       "",
       2,
       "gridtrain: cannot open none: " + missing},
      {"gridtrain",
       "folder as image",
       {"empty", "dir", "dir", "g"},
       "",
       2,
       "gridtrain: dir is not a readable plain PGM image\n"},
      {"setbands", "no arguments", {}, "", 1, "setbands: usage: setbands GROUPLIST LINELIST\n"},
      // What sidelabel itself would say of the inputs, so that setbands stands for it exactly.
      {"setbands",
       "missing group list",
       {"none", "none"},
       "",
       2,
       "sidelabel: cannot read none: " + missing,
       true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.program + ": " + r.name);
    // A new folder for each row, so that output left by one program cannot change what the next
    // one finds.
    harness::scratch s;
    std::filesystem::create_directory(s.path("dir"));
    s.write("empty", "");
    // setcut needs at least one point to have a file to write; the row with the missing folder
    // fails on creating that file.
    s.write("data", "+1 1:2 2:3\n");
    // One pixel with maximum 255, as the size line expected of gridshow says.
    s.write("image.pgm", "P2 1 1 255 7\n");
    // The second path stays empty so that standard output is captured and can be checked below.
    const harness::outcome o = harness::run(r.program, r.args, s.dir(), "", {r.in, ""});
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.err, r.err);
    // Holds for every row, including boundeq's quiet success: no failure may leave text where a
    // pipeline would read it as data.
    EXPECT_EQ(o.out, "");
    // The exact text was compared above, so this mostly guards the table: a new row whose message
    // does not begin with its program's name fails unless it is marked as an old wording.
    if (!o.err.empty() && !r.oldwording) {
      EXPECT_EQ(o.err.rfind(r.program + ": ", 0), 0u);
    }
  }
}

}  // namespace
