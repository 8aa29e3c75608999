// The diagnostic line logs and plane dump: private folder, new files only, no links followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "params.h"

namespace vtx52::cc::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own fresh temporary root with VTX52_LOG_DIR pointing at a "logs" folder
// beneath it that does not yet exist, so a test may pre-create that folder with chosen permissions
// or plant links in it.
class LineLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX suffix in place, which is why it gets the string's writable
    // buffer and root_ is taken from the edited string afterwards.
    std::string tmpl = fs::temp_directory_path() / "vtx52-cc-log-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    ::setenv("VTX52_LOG_DIR", (root_ / "logs").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VTX52_LOG_DIR");
    // remove_all deletes planted symlinks themselves rather than what they point to, and the
    // victim files also live under root_.
    fs::remove_all(root_);
  }
  // Converts `lines` lines of width 5 with the given flags, then closes.
  void Convert(std::uint32_t flags, int lines) {
    Record rec = DefaultRecord(5);
    mcc4::ParamsView p(rec.data());
    p.set_deviceFlags(flags);
    Mcc4Context* ctx = MCC4Init(rec.data());
    ASSERT_NE(ctx, nullptr);
    std::vector<std::uint8_t> dst(4);
    for (int y = 0; y < lines; ++y) {
      // The line number goes into the same record MCC4Init was given, before each MCC4Execution
      // call.
      p.set_lineNumber(static_cast<std::uint32_t>(y));
      std::vector<std::uint8_t> src(15, static_cast<std::uint8_t>(40 * y));
      ASSERT_EQ(MCC4Execution(ctx, src.data(), dst.data()), 1);
    }
    EXPECT_EQ(MCC4Close(ctx), 1);
  }
  fs::path root_;
};

TEST_F(LineLogs, WritesTopDownBitmapsIntoAPrivateFolder) {
  Convert(0x10000 | 0x40000, 3);
  const fs::path dir = root_ / "logs" / "logbmp";
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // Only the permission bits are compared: the log folder must end up owner-only (0700).
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(fs::exists(dir / "MccIniRGB000.bmp"));
  ASSERT_TRUE(fs::exists(dir / "MccRltCMYK000.bmp"));
  EXPECT_FALSE(fs::exists(dir / "MccLutRGB000.bmp"));
  std::ifstream f(dir / "MccIniRGB000.bmp", std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(f)), {});
  // 62 header bytes plus three rows of 15 bytes, each padded up to a multiple of 4 (16).
  ASSERT_EQ(b.size(), 62u + 3 * 16);  // rows of 15 bytes padded to 16
  EXPECT_EQ(b[0], 'B');
  // Bytes 2 to 5 hold the file size, 18 the width, and 22 a height of −3, which marks the rows as
  // stored top-down.
  EXPECT_EQ(LoadLe32(&b[2]), b.size());
  EXPECT_EQ(LoadLe32(&b[18]), 5u);
  EXPECT_EQ(static_cast<std::int32_t>(LoadLe32(&b[22])), -3);
  EXPECT_EQ(b[62 + 16], 40);  // row 1, the input grey
  // A second run in the same folder takes the next free number instead of overwriting 000.
  Convert(0x10000, 1);
  EXPECT_TRUE(fs::exists(dir / "MccIniRGB001.bmp"));
}

TEST_F(LineLogs, NumberingStepsOverLinksAndStopsAtOtherErrors) {
  const fs::path dir = root_ / "logs" / "logbmp";
  fs::create_directories(dir);
  // Owner-only permissions let these folders pass the check that RefusesAFolderOthersCanWrite
  // exercises, so only the link at 000 stands in the way.
  fs::permissions(root_ / "logs", fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir / "MccIniRGB000.bmp");
  Convert(0x10000, 1);
  EXPECT_TRUE(fs::exists(dir / "MccIniRGB001.bmp"));
  std::ifstream v(victim);
  std::string text;
  v >> text;
  EXPECT_EQ(text, "keep");
}

// With a world-writable folder no log is written, yet Convert still asserts that each line
// converts and that the close succeeds.
TEST_F(LineLogs, RefusesAFolderOthersCanWrite) {
  const fs::path dir = root_ / "logs" / "logbmp";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::all, fs::perm_options::replace);
  Convert(0x10000, 1);
  EXPECT_FALSE(fs::exists(dir / "MccIniRGB000.bmp"));
}

TEST_F(LineLogs, PlaneDumpKeepsTheLastLineAndFollowsNoLink) {
  const fs::path dir = root_ / "logs" / "bmpout";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir / "RGBData_G.txt");
  // Two lines are run; the R plane ends up 5 bytes long with first byte 40, so the file holds only
  // the last line. The linked G name must leave the victim's 4 bytes unchanged.
  Convert(0x8000, 2);
  EXPECT_EQ(fs::file_size(dir / "RGBData_R.txt"), 5u);
  std::ifstream r(dir / "RGBData_R.txt", std::ios::binary);
  EXPECT_EQ(r.get(), 40);
  EXPECT_EQ(fs::file_size(victim), 4u);
}

}  // namespace
}  // namespace vtx52::cc::testing
