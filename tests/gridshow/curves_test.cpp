// gridshow draws gridfit's curves of a warped lattice in place of the straight lines they
// follow, draws the straight ones as before when the curves file is empty, and refuses a curves
// file it cannot read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

// A dark 40 x 40 scan with one h line at row 20; its pictures are drawn with a caption, as
// gridfind draws them.
void givescan(const harness::scratch& dir) {
  dir.write("scan.pgm", harness::writtenpgm(40, 40, std::vector<int>(40 * 40, 10)));
  dir.write("grid.txt", "h 0.000000 1.000000 -20.000000 20.000000\n");
}

harness::outcome picture(const harness::scratch& dir, const std::string& output,
                         const char* curves) {
  std::vector<std::string> args = {"--name", "scan"};
  if (curves != nullptr) args.insert(args.end(), {"--curves", curves});
  args.insert(args.end(), {"scan.pgm", "grid.txt", output});
  return harness::run("gridshow", args, dir.dir());
}

TEST(gridshowcurves, drawsthecurvesinplaceoftheirlines) {
  harness::scratch dir;
  givescan(dir);
  dir.write("bowed.txt", "h 20.000000 3 16.0000 0.0000 24.0000 19.5000 16.0000 39.0000\n");
  dir.write("none.txt", "");
  dir.write("other.txt", "h 30.000000 2 10.0000 0.0000 10.0000 39.0000\n");
  for (const char* name : {"straight.ppm", "bowed.ppm", "none.ppm", "other.ppm"}) {
    const std::string file(name);
    const char* curves = file == "straight.ppm" ? nullptr
                         : file == "bowed.ppm"  ? "bowed.txt"
                         : file == "none.ppm"   ? "none.txt"
                                                : "other.txt";
    const harness::outcome run = picture(dir, name, curves);
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
  }
  const std::string straight = *dir.read("straight.ppm");
  EXPECT_TRUE(*dir.read("bowed.ppm") != straight);
  EXPECT_TRUE(*dir.read("none.ppm") == straight);
  // A curve of another line leaves this one straight.
  EXPECT_TRUE(*dir.read("other.ppm") == straight);
}

TEST(gridshowcurves, refusesacurvesfileitcannotread) {
  harness::scratch dir;
  givescan(dir);
  dir.write("bad.txt", "h 20.000000 3 16 0 24 19.5\n");
  const harness::outcome bad = picture(dir, "out.ppm", "bad.txt");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("\ngridshow: bad.txt: line 1: not as many points as the count says\n"),
            std::string::npos)
      << bad.err;
  const harness::outcome missing = picture(dir, "out.ppm", "missing.txt");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing.txt"), std::string::npos) << missing.err;
  EXPECT_FALSE(dir.read("out.ppm").has_value());
}

}  // namespace
