// End to end: what vtx52 answers to inputs it cannot use, with the exit codes of the README
// (3 not found, 4 unreadable or malformed input, 1 failed); good files print even when others
// given with them fail.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "run_program.h"
#include "test_files.h"

namespace vtx52::e2e {
namespace {

namespace fs = std::filesystem;

// Each search restarts one byte past the previous match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CliErrors : public ::testing::Test {
 protected:
  // Each test gets a printer Label that writes to label.prn, a 60 x 30 grey PNG, a text file and a
  // directory both named as PDFs, and a FIFO named as a PNG.
  void SetUp() override {
    dir = MakeTempDir("vtx52-cli-errors");
    ASSERT_FALSE(dir.empty());
    const auto added =
        RunProgram(dir, {"vtx52", "printer", "add", "Label", "--port", "file:" + Out().string()});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    // A small grey picture.
    ASSERT_TRUE(WriteGreyPng(Good(), 60, 30, 0x80));
    std::ofstream(dir / "notes.pdf") << "plain text, not a PDF\n";
    fs::create_directory(dir / "folder.pdf");
    // A FIFO with no writer would make a plain blocking open wait forever; the pipe case checks
    // that the program refuses it instead.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Out() const { return dir / "label.prn"; }
  fs::path Good() const { return dir / "good.png"; }
  RunResult Print(const std::vector<std::string>& files, std::vector<std::string> env = {}) {
    std::vector<std::string> args = {"vtx52", "print", "-p", "Label", "-o", "resolution=600"};
    args.insert(args.end(), files.begin(), files.end());
    return RunProgram(dir, args, env);
  }

  fs::path dir;
};

TEST_F(CliErrors, InputsThatAreNoDocumentsAreRefusedAsSuch) {
  const struct {
    fs::path file;
    int exit_code;
    const char* says;
  } kCases[] = {
      {dir / "folder.pdf", 4, "is a directory"},
      // Read once to tell its kind and again to print: refused, and never waiting for a writer.
      {dir / "pipe.png", 4, "is not a regular file"},
      {dir / "missing.png", 3, "missing.png: cannot be opened"},
      {dir / "notes.pdf", 4, "unsupported file type"},
  };
  for (const auto& c : kCases) {
    const auto r = Print({c.file.string()});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // && short-circuits, so file_size is never called on a missing output file, where it would
  // throw.
  EXPECT_FALSE(fs::exists(Out()) && fs::file_size(Out()) > 0) << "no refused file was printed";
}

TEST_F(CliErrors, GoodFilesPrintWhenOthersFail) {
  // The good picture is given twice around two failures: both good copies must print, the exit
  // code is the missing file's 3 because it fails first, and the summary lists failures in the
  // order given.
  const auto r = Print({Good().string(), (dir / "missing.png").string(),
                        (dir / "notes.pdf").string(), Good().string()});
  EXPECT_EQ(r.exit_code, 3) << "the first failure's code: " << r.err;
  EXPECT_EQ(Count(r.err, "good.png: page 1 of 1"), 2u) << r.err;
  EXPECT_NE(r.err.find("2 of 4 files were not printed: " + (dir / "missing.png").string() + ", " +
                       (dir / "notes.pdf").string()),
            std::string::npos)
      << r.err;
  // decode --check then confirms that the two good pages left a well-formed stream in the output.
  const auto decoded = RunProgram(dir, {"vtx52", "decode", "--check", Out().string()});
  EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
}

TEST_F(CliErrors, MissingDeviceInformationIsNamed) {
  // The path names a file that does not exist; the error must name the device information file,
  // and the "do not fit" message must not appear.
  const auto r = Print({Good().string()}, {"VTX52_DIF_PATH=" + (dir / "none.dif").string()});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("device information file"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("do not fit"), std::string::npos) << r.err;
}

TEST_F(CliErrors, PpdOfAPrinterOrStoreThatIsNotThere) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  } kCases[] = {
      {{"--printer", "Label"}, 0, ""},
      {{}, 0, ""},
      {{"--printer", "nosuch"}, 3, "printer 'nosuch' does not exist"},
      {{"--state-dir", (dir / "nowhere").string()}, 3, "does not exist"},
      {{"--state-dir", (dir / "folder.pdf").string(), "--printer", "Label"}, 3, "no printer store"},
  };
  for (const auto& c : kCases) {
    // Every case writes to the same out.ppd and adds its own arguments after the output option.
    std::vector<std::string> args = {"vtx52", "cups", "ppd", "-o", (dir / "out.ppd").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProgram(dir, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vtx52::e2e
