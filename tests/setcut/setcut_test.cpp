/*
 * Runs the setcut program on whole input streams and checks the files it leaves, its exit status
 * and its error text, then checks the piece reader beneath it against fgets. Pieces beginning with
 * four hyphens raise the file number, and other pieces go to the file of the current number, which
 * is made only once data arrives. The end-to-end tests work in scratch directories, so files from
 * one case cannot satisfy another. Status 1 stands for a wrong number of arguments, 2 for a file
 * that cannot be opened and 3 for a failed read or write.
 */
#include "setcut.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run.h"

namespace {

using harness::golden;
using namespace std::string_literals;

TEST(setcut, blocks) {
  // A separator raises the number even when its block is empty, so numbers can have gaps: in the
  // first row D is the fourth block and goes to list-4.svm, while list-3.svm must not exist. The
  // row with odd bytes needs the s suffix on its literals, because a plain literal turned into a
  // string would end at the first zero byte.
  const golden cases[] = {
      harness::row("data, separators, and a block that is a separator alone")
          .args({"."})
          .in("A\n----\nB\nC\n----\n----\nD\n")
          .file("list-1.svm", "A\n")
          .file("list-2.svm", "B\nC\n")
          .nofile("list-3.svm")
          .file("list-4.svm", "D\n")
          .nofile("list-5.svm"),
      harness::row("the last line needs no newline")
          .args({"."})
          .in("+1 1:23 2:13\n----\n-1 1:8 2:13")
          .file("list-1.svm", "+1 1:23 2:13\n")
          .file("list-2.svm", "-1 1:8 2:13"),
      harness::row("a stream that starts with a separator")
          .args({"."})
          .in("----\nA\n")
          .nofile("list-1.svm")
          .file("list-2.svm", "A\n"),
      harness::row("a stream that ends with a separator creates no file after it")
          .args({"."})
          .in("+1 1:23 2:13\n----\n----\n-1 1:23 2:13\n----\n")
          .file("list-1.svm", "+1 1:23 2:13\n")
          .nofile("list-2.svm")
          .file("list-3.svm", "-1 1:23 2:13\n")
          .nofile("list-4.svm"),
      harness::row("separators are told by their first four characters")
          .args({"."})
          .in("A\n-----\nB\n----xyz\nC\n---\n ----\n-- --\n\n----")
          .file("list-1.svm", "A\n")
          .file("list-2.svm", "B\n")
          .file("list-3.svm", "C\n---\n ----\n-- --\n\n")
          .nofile("list-4.svm"),
      harness::row("three hyphens at the end of the input are data")
          .args({"."})
          .in("----\n---")
          .nofile("list-1.svm")
          .file("list-2.svm", "---"),
      harness::row("any bytes are copied unchanged")
          .args({"."})
          .in("\xff\xfe\0\r\n-\0--\n\t----\n"s + "----\r\n" + "x\0y"s)
          .file("list-1.svm", "\xff\xfe\0\r\n-\0--\n\t----\n"s)
          .file("list-2.svm", "x\0y"s),
      harness::row("a second run replaces equal numbers and keeps higher ones")
          .args({"."})
          .given("list-1.svm", "old 1\n")
          .given("list-2.svm", "old 2\n")
          .given("list-7.svm", "old 7\n")
          .in("A\n----\n----\nC\n")
          .file("list-1.svm", "A\n")
          .file("list-2.svm", "old 2\n")
          .file("list-3.svm", "C\n")
          .file("list-7.svm", "old 7\n"),
      harness::row("an empty stream").args({"."}).nofile("list-1.svm"),
      harness::row("no argument").in("A\n").status(1).nofile("list-1.svm"),
      harness::row("two arguments").args({".", "."}).in("A\n").status(1).nofile("list-1.svm"),
      harness::row("a directory that does not exist").args({"missing"}).in("A\n").status(2),
      harness::row("an empty directory name is not the root").args({""}).in("A\n").status(2),
      harness::row("a missing directory is not needed without data")
          .args({"missing"})
          .in("----\n----\n"),
      harness::row("a file where the directory should be")
          .args({"plain"})
          .given("plain", "x")
          .in("A\n")
          .status(2)
          .file("plain", "x"),
  };
  for (const golden& c : cases) harness::expectgolden("setcut", c);
}

// Lines longer than a piece are cut into pieces of 16383 bytes, and each piece is tested on
// its own: a piece that starts with four hyphens in the middle of a line is a separator.
TEST(setcut, longlines) {
  // The lengths sit on both sides of the cut. After 16383 x's the next piece starts with all four
  // hyphens and is a separator; after 16382 the first piece takes one hyphen and the next starts
  // with only three, so it is data.
  const std::string x16382(16382, 'x'), x16383(16383, 'x'), x40000(40000, 'x');
  // With its newline this line makes 65 pieces: 64 full ones hold 1048512 bytes, and the last
  // holds the other 64 and the newline.
  std::string megabyte(1 << 20, 'y');
  megabyte += "\n";
  const golden cases[] = {
      harness::row("a long line is copied whole")
          .args({"."})
          .in(x40000 + "\n----\nB\n")
          .file("list-1.svm", x40000 + "\n")
          .file("list-2.svm", "B\n"),
      harness::row("a line of a megabyte")
          .args({"."})
          .in(megabyte + megabyte)
          .file("list-1.svm", megabyte + megabyte),
      harness::row("hyphens at byte 16384 of a line start a separator piece")
          .args({"."})
          .in(x16383 + "----\nB\n")
          .file("list-1.svm", x16383)
          .file("list-2.svm", "B\n"),
      harness::row("hyphens at byte 16383 of a line stay in the first piece")
          .args({"."})
          .in(x16382 + "----\nB\n")
          .file("list-1.svm", x16382 + "----\nB\n"),
      harness::row("the newline after a full piece is a piece of its own")
          .args({"."})
          .in(x16383 + "\n----\nB\n")
          .file("list-1.svm", x16383 + "\n")
          .file("list-2.svm", "B\n"),
      harness::row("a separator line longer than a piece ends that piece only")
          .args({"."})
          .in("----" + x16382 + "\nB\n")
          .nofile("list-1.svm")
          .file("list-2.svm", "xxx\nB\n"),
  };
  for (const golden& c : cases) harness::expectgolden("setcut", c);
}

TEST(setcut, cannotopenlater) {
  // The second block's file cannot be opened: the first stays complete and the run ends there.
  harness::scratch s;
  // A directory under the output's name makes opening it for writing fail whatever the user's
  // rights are, which file permissions would not do for root.
  std::filesystem::create_directory(s.path("list-2.svm"));
  harness::outcome o = harness::run("setcut", {"."}, s.dir(), "A\n----\nB\n----\nC\n");
  EXPECT_EQ(o.status, 2);
  // A file that cannot be opened is told by the status alone; only failed reads and writes print a
  // message.
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(s.read("list-1.svm"), "A\n");
  // The third block would have opened without trouble, so its absence shows that the run stopped
  // and did not just skip the second block.
  EXPECT_EQ(s.read("list-3.svm"), std::nullopt);
}

TEST(setcut, cannotwrite) {
  for (const char* full : {"list-1.svm", "list-2.svm"}) {
    SCOPED_TRACE(full);
    harness::scratch s;
    // /dev/full can be opened, but every write to it fails with ENOSPC, so this reaches the write
    // error and not the open error of status 2.
    std::filesystem::create_symlink("/dev/full", s.path(full));
    harness::outcome o = harness::run("setcut", {"."}, s.dir(), "A\n----\nB\n----\nC\n");
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "setcut: cannot write ./" + std::string(full) +
                         ": No space left on device\n");
    EXPECT_EQ(s.read("list-3.svm"), std::nullopt);
    // Only here is list-1.svm an ordinary file. In the other round it is the link, and reading
    // /dev/full gives zero bytes without end.
    if (std::string(full) == "list-2.svm") {
      EXPECT_EQ(s.read("list-1.svm"), "A\n");
    }
  }
}

TEST(setcut, cannotread) {
  // Standard input that is a directory: the read fails and the run says so.
  harness::scratch s;
  // Opening a directory for reading succeeds and only the read fails, with EISDIR, so the program
  // itself meets the error.
  const harness::outcome o = harness::run("setcut", {"."}, s.dir(), "", {s.dir(), ""});
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err, "setcut: cannot read standard input: Is a directory\n");
  EXPECT_EQ(s.read("list-1.svm"), std::nullopt);
}

// The directory name is used whole: a path longer than any small fixed buffer works, and one
// that the system refuses ends the run like any file that cannot be opened.
TEST(setcut, longdirectorynames) {
  harness::scratch s;
  const std::string part(200, 'd');
  // Five names of 200 characters and four slashes make 1004 characters, while each name stays
  // below the usual limit of 255 for one path component.
  std::string dir = part + "/" + part + "/" + part + "/" + part + "/" + part;
  std::filesystem::create_directories(s.path(dir));
  harness::outcome o = harness::run("setcut", {dir}, s.dir(), "----\nA\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(s.read(dir + "/list-2.svm"), "A\n");
  // The number needs more than 32 bits, so a block count narrowed to int on its way into the name
  // would show here.
  EXPECT_EQ(setcut::listpath(dir, 1234567890123), dir + "/list-1234567890123.svm");

  // The first name breaks the limit on one path component, and the other two also break the limit
  // on a whole path, 4096 bytes on Linux.
  for (const std::string& refused : {std::string(300, 'n'), std::string(9000, 'n'),
                                     "missing/" + std::string(100000, 'n')}) {
    o = harness::run("setcut", {refused}, s.dir(), "A\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "");
  }
}

// The pieces must be what fgets into a 16384-byte buffer gives, on any input and however the
// reads of a pipe happen to be cut.
TEST(piecereader, matchesfgets) {
  // The fixed seed gives the same inputs on every run, so a failing round can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string input;
    int lines = static_cast<int>(random() % 60);
    for (int i = 0; i < lines; ++i) {
      // These lengths surround one and two full pieces: 16382 and a newline fill a piece exactly,
      // while 16383 leaves the newline to a piece of its own.
      static const int lengths[] = {0, 1, 3, 4, 5, 16381, 16382, 16383, 16384, 32766, 32767, 40000};
      std::size_t length = random() % 3 == 0 ? lengths[random() % 12] : random() % 100;
      for (std::size_t k = 0; k < length; ++k) {
        // No zero byte is ever generated. The expected pieces are built from C strings, which
        // would be cut short at one.
        input += random() % 5 == 0 ? '-' : static_cast<char>('a' + random() % 26);
      }
      if (i + 1 < lines || random() % 2 == 0) input += '\n';
    }

    harness::scratch s;
    s.write("in", input);
    std::vector<std::string> expected;
    std::FILE* f = std::fopen(s.path("in").c_str(), "r");
    ASSERT_NE(f, nullptr);
    // fgets keeps one byte for the terminating zero, hence pieces of at most 16383 bytes.
    std::vector<char> line(16384);
    while (std::fgets(line.data(), 16384, f) != nullptr) expected.emplace_back(line.data());
    std::fclose(f);

    // The capacity must not change the pieces: 0 is less than any piece needs, 16385 is two bytes
    // more than the longest, and the last holds many pieces at once.
    for (std::size_t capacity : {std::size_t{0}, std::size_t{16385}, std::size_t{1} << 20}) {
      SCOPED_TRACE(capacity);
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      // The writer needs its own thread, because a pipe holds only a limited amount and a long
      // input would block before anyone read it. Its seed is drawn here, in the main thread, so
      // the two threads never share a generator.
      std::thread writer([&input, fd = fds[1], seed = random()]() {
        std::mt19937 chunks(seed);
        for (std::size_t at = 0; at < input.size();) {
          std::size_t n = std::min<std::size_t>(input.size() - at, 1 + chunks() % 20000);
          ssize_t w = ::write(fd, input.data() + at, n);
          if (w <= 0) break;
          // A write may take fewer bytes than asked, so the position moves by what was really
          // written.
          at += static_cast<std::size_t>(w);
        }
        ::close(fd);
      });
      setcut::piecereader reader(fds[0], capacity);
      std::vector<std::string> got;
      std::string_view piece;
      while (reader.next(piece)) got.emplace_back(piece);
      writer.join();
      ::close(fds[0]);
      EXPECT_EQ(reader.error(), 0);
      EXPECT_EQ(got, expected);
    }
  }
}

}  // namespace
