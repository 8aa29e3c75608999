// difc: the generator's checks, refusing files that are not well formed, and the program itself.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "binary_io.h"
#include "checks.h"
#include "json_io.h"
#include "template_text.h"
#include "vtx52/bytes.h"

extern char** environ;

namespace vtx52::difc {
namespace {

namespace fs = std::filesystem;

// The shipped JSON data, read fresh by each test that changes it.
const fs::path kData = fs::path(VTX52_SOURCE_DIR) / "data";

std::string ReadTextFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when any message from FindFaults contains `part`.
bool HasFault(const DeviceData& d, const std::string& part) {
  for (const auto& f : FindFaults(d))
    if (f.find(part) != std::string::npos) return true;
  return false;
}

TEST(DifcChecks, ShippedDataIsWellFormed) {
  EXPECT_TRUE(FindFaults(ReadJsonDir(kData)).empty());
}

// Each broken template is refused with a fault that names it.
TEST(DifcChecks, TemplateStructure) {
  // Each case puts one broken template under one id and names text the expected message must
  // contain.
  const struct {
    std::uint32_t id;
    const char* bytes;
    const char* fault;
  } cases[] = {
      {6017, "ESC 'p' 20 00", "ESC 'p' 28 00"},
      {6017, "ESC 'q' 28 00", "must begin with ESC 'p'"},
      {6013, "ESC 's' 02 00 00 00", "at least 8 bytes"},
      {6014, "ESC 's' 04 00 00 00 01 00", "type 2 at byte 6"},
      {6006, "ESC 'u' 0C 00 'CMYK' 00 00 00 00", "plane text 'K'"},
      {6004, "ESC 'u' 0A 00 'CMYKcm'", "plane text"},
      {6000, "ESC 'K' 09 00 01", "length field 9 should be 1"},
      {6025, "ESC 'z' 01 00 00", "should be 23"},
      {6020, "ESC 'n' 00 00", "should be 4"},
      {6010, "ESC 'f' 02 00", "ESC and the letter only"},
      {7000, "71 00 00 08", "data length 8 should be 4"},
      {7002, "71 02 00 00", "only the 2-byte code"},
      {6001, "ESC 'K' 00 00", "no builder uses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Reloaded per case so that only this one template is broken.
    DeviceData d = ReadJsonDir(kData);
    d.templates[c.id] = ParseTemplateText(c.bytes);
    EXPECT_TRUE(HasFault(d, c.fault));
  }
}

TEST(DifcChecks, SubCommandCodesMustDiffer) {
  DeviceData d = ReadJsonDir(kData);
  // 7001 becomes a copy of 7000 with its fourth byte changed, and the checker must still find the
  // code repeated.
  d.templates[7001] = d.templates[7000];
  d.templates[7001][3] = 20;
  EXPECT_TRUE(HasFault(d, "code is used twice"));
  d = ReadJsonDir(kData);
  d.templates[7014] = ParseTemplateText("72 01 00 00");  // the bare code of setting jobs
  EXPECT_TRUE(HasFault(d, "code is used twice"));
}

TEST(DifcChecks, PapersMediaAndValues) {
  DeviceData d = ReadJsonDir(kData);
  d.papers.push_back(d.papers.front());  // duplicate key, and 256 no longer last
  EXPECT_TRUE(HasFault(d, "the key appears twice"));
  EXPECT_TRUE(HasFault(d, "custom size (key 256)"));
  EXPECT_TRUE(HasFault(d, "value 2024"));

  d = ReadJsonDir(kData);
  StoreLe32(d.papers[0].bytes.data() + 156, 1);   // printable width that does not match
  StoreLe32(d.media[0].bytes.data() + 136, 101);  // duty above 100 %
  StoreLe32(d.media[1].bytes.data(), 262);        // a user media key
  d.values.erase(1006);
  EXPECT_TRUE(HasFault(d, "printable sizes"));
  EXPECT_TRUE(HasFault(d, "duty above 100"));
  EXPECT_TRUE(HasFault(d, "belong to user media"));
  EXPECT_TRUE(HasFault(d, "value 1006"));
  // Compile refuses data that has faults by throwing DifcError.
  EXPECT_THROW(Compile(d), DifcError);
}

TEST(DifcJson, DuplicateIdentifiersAndBadValuesAreRefused) {
  // The folder name carries the pid so that runs at the same time do not share it.
  const fs::path dir = fs::temp_directory_path() / ("difc-json-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* f : kJsonFiles)
    fs::copy_file(kData / f, dir / f, fs::copy_options::overwrite_existing);
  // Edits the first occurrence of `from` in a pristine copy, reads the folder, keeps any DifcError
  // text and restores the file so the next case starts clean; `from` must occur in the file, or
  // replace throws out_of_range.
  auto replaceAndRead = [&](const char* file, const std::string& from, const std::string& to) {
    std::ifstream in(kData / file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.replace(text.find(from), from.size(), to);
    std::ofstream(dir / file, std::ios::trunc) << text;
    std::string error;
    try {
      ReadJsonDir(dir);
    } catch (const DifcError& e) {
      error = e.what();
    }
    std::ofstream(dir / file, std::ios::trunc) << ReadTextFile(kData / file);
    return error;
  };
  EXPECT_NE(replaceAndRead("values.json", "\"id\": 1002", "\"id\": 1001").find("appears twice"),
            std::string::npos);
  EXPECT_NE(replaceAndRead("templates.json", "\"id\": 6003", "\"id\": 6000").find("appears twice"),
            std::string::npos);
  EXPECT_NE(replaceAndRead("texts.json", "\"id\": 4002", "\"id\": 4001").find("appears twice"),
            std::string::npos);
  EXPECT_NE(
      replaceAndRead("templates.json", "ESC 'p' 28 00", "ESC 'p' 2G 00").find("bad template token"),
      std::string::npos);
  EXPECT_NE(replaceAndRead("texts.json", "MB_YESNO", "MB_MAYBE").find("unknown style"),
            std::string::npos);
  EXPECT_NE(replaceAndRead("values.json", "\"u16\"", "\"u17\"").find("unknown type"),
            std::string::npos);
  // u32 is a known type name, so this case is refused for a type that does not match rather than
  // one that is unknown.
  EXPECT_NE(replaceAndRead("values.json", "\"u16\"", "\"u32\"").find("the type is"),
            std::string::npos);
  fs::remove_all(dir);
}

// Files that lie are refused with the part that is wrong, never read outside.
TEST(DifcDecompile, RefusesFilesThatAreNotWellFormed) {
  // Every case damages its own copy of a file compiled from the shipped data.
  const std::vector<std::uint8_t> good = Compile(ReadJsonDir(kData));
  const struct {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* fault;
  } cases[] = {
      {"truncated header", [](auto& f) { f.resize(40); }, "68-byte header"},
      {"wrong version", [](auto& f) { f[68 + 19] = '2'; }, "identification"},
      {"section past the end", [](auto& f) { f.resize(f.size() - 200); }, "past the end"},
      {"entry offset outside",
       [](auto& f) {
         // The header word at byte 16 gives this section's offset; the word 8 bytes into its fifth
         // 12-byte directory entry is that entry's block offset.
         const std::uint32_t values = LoadLe32(f.data() + 16);
         StoreLe32(f.data() + values + 4 * 12 + 8, 0xFFFFFF00);
       },
       "lies outside"},
      {"huge value count",
       [](auto& f) {
         const std::uint32_t values = LoadLe32(f.data() + 16);
         const std::uint32_t block = LoadLe32(f.data() + values + 4 * 12 + 8);
         // The first word of that block is set to 0x40000000, a count whose elements cannot fit in
         // the file.
         StoreLe32(f.data() + values + block, 0x40000000);
       },
       "lies outside"},
      {"huge paper count",
       [](auto& f) { StoreLe32(f.data() + LoadLe32(f.data() + 32), 0x10000000); }, "paper records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = good;
    c.damage(file);
    try {
      Decompile(file);
      ADD_FAILURE() << "accepted";
    } catch (const DifcError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
  }
}

// posix_spawn does not search PATH, so args[0] must be a path; -1 when the spawn fails or the
// program ends by a signal.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Null file actions leave the child with this test's own standard streams.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DifcProgram, CompilesDecompilesAndReportsBadInput) {
  const std::string difc = std::string(VTX52_BIN_DIR) + "/difc";
  const fs::path dir = fs::temp_directory_path() / ("difc-run-" + std::to_string(getpid()));
  EXPECT_EQ(RunProgram({difc, "--help"}), 0);
  EXPECT_EQ(RunProgram({difc, "compile", kData.string(), "-o", (dir.string() + ".dif")}), 0);
  EXPECT_EQ(RunProgram({difc, "decompile", dir.string() + ".dif", "-o", dir.string()}), 0);
  EXPECT_EQ(ReadTextFile(dir / "papers.json"), ReadTextFile(kData / "papers.json"));
  // A media file with a single bare record must make compile exit with 4, and missing arguments
  // with 2.
  std::ofstream(dir / "media.json", std::ios::trunc) << "{\"media\": [{\"key\": 1}]}";
  EXPECT_EQ(RunProgram({difc, "compile", dir.string(), "-o", (dir.string() + ".dif")}), 4);
  EXPECT_EQ(RunProgram({difc, "compile"}), 2);
  fs::remove_all(dir);
  fs::remove(dir.string() + ".dif");
}

// The compiled file replaces the old one whole: a link planted where a writer might put its
// temporary file is not written through, and the old file's permissions stay.
TEST(DifcProgram, OutputReplacesTheOldFileWithoutFollowingLinks) {
  const std::string difc = std::string(VTX52_BIN_DIR) + "/difc";
  const fs::path dir = fs::temp_directory_path() / ("difc-out-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "data.dif";
  // The old output gets mode 0640, which the new file must keep.
  std::ofstream(out) << "old";
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::ofstream(dir / "victim") << "victim";
  // A link to `victim` is planted at the name data.dif.new.
  fs::create_symlink(dir / "victim", out.string() + ".new");

  EXPECT_EQ(RunProgram({difc, "compile", kData.string(), "-o", out.string()}), 0);
  // The victim keeps its text, so nothing was written through the link.
  EXPECT_EQ(ReadTextFile(dir / "victim"), "victim");
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_NE(ReadTextFile(out), "old");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Exactly these three names remain: no other file is left behind and data.dif.new still exists.
  EXPECT_EQ(names, (std::vector<std::string>{"data.dif", "data.dif.new", "victim"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vtx52::difc
