// Replacing a file safely: the old file stays whole until the new one is, links are never
// followed, permissions are kept and no temporary file is left behind.
#include "vtx52/safe_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <vector>

namespace vtx52 {
namespace {

namespace fs = std::filesystem;

// Each test works in its own new folder from mkdtemp, removed again in TearDown.
class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vtx52-safe-file-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so tmpl then holds the real folder name.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Writes directly with std::ofstream, to set up files that exist before the code under test
  // runs.
  static void Put(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  static mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    // lstat reports a link's own mode rather than its target's.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  }
  // Every name in the folder, so a leftover temporary shows.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(SafeFileTest, NewFileGetsTheUsualModeAndReplacedFileKeepsItsOwn) {
  // A fixed umask makes the default mode of a new file predictable: 0666 less 022 is 0644.
  const mode_t old_umask = ::umask(022);
  std::string error;
  ASSERT_TRUE(WriteFileSafely(dir_ / "new.txt", "one\n", &error)) << error;
  EXPECT_EQ(ModeOf(dir_ / "new.txt"), 0644u);
  ASSERT_TRUE(WriteFileSafely(dir_ / "private.txt", "p\n", &error, 0600)) << error;
  EXPECT_EQ(ModeOf(dir_ / "private.txt"), 0600u);

  Put(dir_ / "kept.txt", "old\n");
  ASSERT_EQ(::chmod((dir_ / "kept.txt").c_str(), 0640), 0);
  // The file already exists at 0640, so the 0600 passed here must not replace its mode.
  ASSERT_TRUE(WriteFileSafely(dir_ / "kept.txt", "new\n", &error, 0600)) << error;
  ::umask(old_umask);
  EXPECT_EQ(Read(dir_ / "kept.txt"), "new\n");
  EXPECT_EQ(ModeOf(dir_ / "kept.txt"), 0640u);
  // Exactly the three targets: no temporary file is left beside them.
  EXPECT_EQ(Names(), (std::vector<std::string>{"kept.txt", "new.txt", "private.txt"}));
}

TEST_F(SafeFileTest, LinkAtTheTemporaryNameIsNeitherFollowedNorRemoved) {
  const fs::path target = dir_ / "state.json";
  // The name is built from the target, the process id and a .part suffix, and a link to another
  // file is placed there first.
  const fs::path planted = dir_ / (".state.json." + std::to_string(::getpid()) + ".part");
  Put(dir_ / "victim", "victim\n");
  fs::create_symlink(dir_ / "victim", planted);
  // A dangling link with a longer name must not disturb the writer either.
  fs::create_symlink(dir_ / "nowhere", dir_ / (planted.filename().string() + "-dangling"));

  auto w = SafeFileWriter::Begin(target, nullptr);
  ASSERT_TRUE(w);
  EXPECT_NE(w->temp_path(), planted);
  std::string error;
  ASSERT_TRUE(w->Write(std::string_view("{}\n"), &error)) << error;
  ASSERT_TRUE(w->Commit(&error)) << error;
  EXPECT_EQ(Read(target), "{}\n");
  EXPECT_EQ(Read(dir_ / "victim"), "victim\n");
  // The planted link is still there, so the writer neither wrote through it nor removed it.
  EXPECT_TRUE(fs::is_symlink(planted));
}

TEST_F(SafeFileTest, LinkAtTheTargetIsReplacedNotFollowed) {
  Put(dir_ / "victim", "victim\n");
  // The target is itself a link; the write must put a regular file in its place and leave the
  // linked file unchanged.
  fs::create_symlink(dir_ / "victim", dir_ / "out.png");
  std::string error;
  ASSERT_TRUE(WriteFileSafely(dir_ / "out.png", "png", &error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir_ / "out.png"));
  EXPECT_EQ(Read(dir_ / "out.png"), "png");
  EXPECT_EQ(Read(dir_ / "victim"), "victim\n");
}

// A write that the system refuses part way (here: over the file size limit) must leave the old
// file as it was and take its temporary file away.
TEST_F(SafeFileTest, FailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  Put(dir_ / "big.bin", "old content\n");
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // With SIGXFSZ ignored, crossing the size limit makes the write fail with an error instead of
  // ending the test process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  // Only the soft limit drops to 4096 bytes, below the 64 KiB written, so it can be restored
  // below.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool ok = WriteFileSafely(dir_ / "big.bin", std::string(64 * 1024, 'x'), &error);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("big.bin"), std::string::npos) << error;
  EXPECT_EQ(Read(dir_ / "big.bin"), "old content\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"big.bin"});
}

TEST_F(SafeFileTest, WriterDroppedBeforeCommitLeavesTargetAndNoTemporary) {
  Put(dir_ / "page.png", "old");
  {
    auto w = SafeFileWriter::Begin(dir_ / "page.png", nullptr);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Write(std::string_view("half"), nullptr));
    EXPECT_TRUE(fs::exists(w->temp_path()));
  }
  EXPECT_EQ(Read(dir_ / "page.png"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"page.png"});
}

TEST_F(SafeFileTest, MissingFolderIsAnErrorNamingTheFile) {
  std::string error;
  EXPECT_FALSE(WriteFileSafely(dir_ / "missing" / "x.json", "{}", &error));
  EXPECT_NE(error.find("x.json"), std::string::npos) << error;
  // The writer must not create the missing folder.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace vtx52
