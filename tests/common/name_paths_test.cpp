// Names that become file names: hostile names stay inside their folder, safe names stay readable.
#include "vtx52/name_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "vtx52/private_paths.h"

namespace vtx52 {
namespace {

namespace fs = std::filesystem;

// 300 bytes, past the 255-byte limit, so names built on it force the encoder to cut and hash.
const std::string kLong(300, 'x');

TEST(NamePathsTest, RefusesNamesThatAreNotOneFileName) {
  struct Case {
    std::string name;
    const char* says;  // empty: accepted
  } cases[] = {
      {"demo", ""},
      {"Label printer (shop) é", ""},
      {".hidden", ""},
      {"...", ""},
      {std::string(255, 'a'), ""},
      {"", "must not be empty"},
      {".", "names a folder"},
      {"..", "names a folder"},
      {"/tmp", "must not contain '/'"},
      {"../../x", "must not contain '/'"},
      {"a\nb", "control characters"},
      {std::string("a\0b", 3), "control characters"},
      {"a\x7f", "control characters"},
      {std::string(256, 'a'), "longer than 255 bytes"},
  };
  for (const auto& c : cases) {
    const auto why = WhyNotAFileName(c.name, "printer name");
    // An empty says means the name is accepted. A refused name's message must state the rule and
    // the caller's label, and contain no newline even when the name itself holds one.
    if (*c.says == '\0') {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
      EXPECT_NE(why.find("printer name"), std::string::npos) << why;
      EXPECT_EQ(why.find('\n'), std::string::npos) << "a name must not break the message: " << why;
    }
  }
}

TEST(NamePathsTest, EveryNameStaysOneLevelInsideItsFolder) {
  const fs::path folder = "/state/virtual";
  const std::string names[] = {"demo", "..",        ".",          "/tmp", "../../etc",
                               "a/b",  "%2F",       "",           "a\nb", std::string("\0", 1),
                               kLong,  kLong + "/", ".." + kLong, "é/é"};
  for (const auto& name : names) {
    // Every name, hostile, empty or too long, must map to a file directly inside the folder, with
    // a file name that passes the same check and fits kMaxFileNameBytes.
    const auto path = PathForName(folder, name);
    EXPECT_EQ(path.parent_path(), folder) << name;
    const std::string file = path.filename().string();
    EXPECT_EQ(WhyNotAFileName(file), "") << name << " -> " << file;
    EXPECT_LE(file.size(), kMaxFileNameBytes);
  }
}

TEST(NamePathsTest, EncodingKeepsSafeNamesAndTellsOthersApart) {
  EXPECT_EQ(EncodeFileName("demo"), "demo");
  EXPECT_EQ(EncodeFileName("Label printer é"), "Label printer é");
  // Only the leading dot is escaped, so the result is no longer a folder name. A '%' becomes %25,
  // which keeps an escaped-looking name distinct from the name it resembles.
  EXPECT_EQ(EncodeFileName(".."), "%2E.");
  EXPECT_EQ(EncodeFileName("a/b"), "a%2Fb");
  EXPECT_EQ(EncodeFileName("a%2Fb"), "a%252Fb");  // not the same file as "a/b"
  EXPECT_EQ(EncodeFileName("a\tb"), "a%09b");

  // Long names keep a readable start and differ by their hash, even when the starts agree.
  const auto a = EncodeFileName(kLong + "a");
  const auto b = EncodeFileName(kLong + "b");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, 200), std::string(200, 'x'));
  // A 200-byte readable start, a one-byte separator and a 16-character hash: 200 + 1 + 16 = 217.
  EXPECT_EQ(a.size(), 200u + 1 + 16);

  // A cut never splits a character or an escape.
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "é";
  const auto cut = EncodeFileName(accents);
  // 150 é are 300 bytes, two per character, and the cut at 200 falls exactly between two of them.
  EXPECT_EQ(cut.substr(0, cut.find('~')).size(), 200u);
  std::string escapes(150, '/');
  const auto cut_escapes = EncodeFileName(escapes);
  // Each '/' becomes the three-byte %2F, and 198 is the largest multiple of three not over 200, so
  // the cut stops after 66 whole escapes.
  EXPECT_EQ(cut_escapes.substr(0, cut_escapes.find('~')).size(), 198u);
}

TEST(NamePathsTest, HashedNamesHaveAFixedLengthAndKeepPartsApart) {
  // The parts are kept apart, so "ab","c" and "a","bc" hash differently. The length is always
  // prefix + 16 + suffix, 3 + 16 + 5 = 24, whatever the input length, and the same parts always
  // give the same name.
  const auto a = HashedFileName("lm-", {"ab", "c"}, ".sock");
  const auto b = HashedFileName("lm-", {"a", "bc"}, ".sock");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 3u + 16 + 5);
  EXPECT_EQ(HashedFileName("lm-", {kLong, "/dev/usb/lp0"}, ".lock").size(), 3u + 16 + 5);
  EXPECT_EQ(a, HashedFileName("lm-", {"ab", "c"}, ".sock"));
}

TEST(NamePathsTest, PrintableEscapesWhatCouldForgeAMessage) {
  EXPECT_EQ(Printable("demo é"), "demo é");
  // The escape byte, quote, backslash and newline each become a backslash-x escape, while the
  // printable "[2J" and é stay as they are.
  EXPECT_EQ(Printable("a\x1b[2Jb\"\\\n"), "a\\x1b[2Jb\\x22\\x5c\\x0a");
}

// Each test works in its own folder made by mkdtemp, removed afterwards.
class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vtx52-private-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PrivateFolderTest, MakesAPrivateFolderOnceAndTakesItAgain) {
  // An empty answer means success; the new folder gets owner-only permissions, an existing private
  // folder is accepted again, and a missing parent is not created.
  EXPECT_EQ(MakePrivateFolder(dir_ / "v"), "");
  EXPECT_EQ(fs::status(dir_ / "v").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(MakePrivateFolder(dir_ / "v"), "");
  EXPECT_NE(MakePrivateFolder(dir_ / "missing" / "v"), "");
}

TEST_F(PrivateFolderTest, RefusesWhatIsNotAPrivateFolderOfItsOwn) {
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  // Mode 0744 is set here so the check at the end can show the target was left unchanged.
  fs::permissions(outside, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory_symlink(outside, dir_ / "link");
  std::ofstream(dir_ / "file") << "x";
  fs::create_directory(dir_ / "shared");
  fs::permissions(dir_ / "shared", fs::perms::all);
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {
      {"link", "is not a folder"},
      {"file", "is not a folder"},
      {"shared", "chmod go-w"},
  };
  // A symlink to a folder is refused like a plain file, and a folder writable by all is refused
  // with the chmod advice.
  for (const auto& c : cases) {
    const auto why = MakePrivateFolder(dir_ / c.name);
    EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
  }
  // The link's target was neither entered nor changed.
  EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(PrivatePathTest, NamesTheFaultAndTheMend) {
  // A stat record is built directly, so each ownership and mode case is judged without touching
  // the filesystem.
  struct stat st {};
  st.st_uid = ::geteuid();
  st.st_mode = S_IFDIR | 0700;
  EXPECT_EQ(WhyNotPrivate("/s", st, Owners::kUser), "");
  st.st_mode = S_IFDIR | 0777;
  // The path holds a space, so the advice must quote it to stay one shell argument.
  EXPECT_NE(WhyNotPrivate("/s dir", st, Owners::kUser).find("chmod go-w '/s dir'"),
            std::string::npos);
  st.st_mode = S_IFDIR | 0720;
  EXPECT_NE(WhyNotPrivate("/s", st, Owners::kUser).find("its group"), std::string::npos);
  st.st_mode = S_IFDIR | 0755;
  st.st_uid = ::geteuid() + 1;
  EXPECT_NE(WhyNotPrivate("/s", st, Owners::kUser).find("another user"), std::string::npos);
  st.st_uid = 0;
  EXPECT_EQ(WhyNotPrivate("/s", st, Owners::kUserOrRoot), "");
  // Skipped when running as root, because uid 0 is then the user's own.
  if (::geteuid() != 0) {
    EXPECT_NE(WhyNotPrivate("/s", st, Owners::kUser), "");
  }
}

}  // namespace
}  // namespace vtx52
