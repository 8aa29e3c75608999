// The media name table of the shipped papers and media: each paper's PPD keyword is its PWG
// media name, distinct even where papers share a size, and `vtx52 print -o paper=` takes it;
// each medium has its own media-type keyword.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "run_program.h"
#include "vtx52/cups/printer_model.h"
#include "vtx52/settings/media_names.h"

namespace vtx52::testing {
namespace {

namespace fs = std::filesystem;

TEST(MediaNames, EveryPaperAndMediumHasItsOwnConventionalName) {
  std::string error;
  const auto model = cups::LoadPpdModel(nullptr, &error);
  ASSERT_TRUE(model) << error;
  const std::regex pwg("(oe|om)_[a-z0-9.-]+_[0-9.]+x[0-9.]+(in|mm)");
  std::set<std::string> names;
  for (const auto& p : model->papers) {
    const PaperView v(const_cast<std::uint8_t*>(p.record.data()));
    SCOPED_TRACE(p.text);
    EXPECT_EQ(p.keyword, settings::PaperMediaName(v));
    EXPECT_TRUE(std::regex_match(p.keyword, pwg)) << p.keyword;
    EXPECT_LE(p.keyword.size(), 40u);
    EXPECT_TRUE(names.insert(p.keyword).second) << "shared: " << p.keyword;
  }
  EXPECT_TRUE(names.count("oe_die-cut-label_4x6in"));
  EXPECT_TRUE(names.count("oe_continuous-roll_4x6in"));
  EXPECT_TRUE(names.count("oe_black-mark-label_4x6in"));

  // CUPS turns media-type keywords that begin with a word it knows ("Glossy", "Plain") into one
  // standard type; "labels-..." keywords pass as they are, one for each medium.
  const std::regex type("labels-[a-z0-9-]+");
  std::set<std::string> types;
  for (const auto& m : model->media) {
    SCOPED_TRACE(m.text);
    EXPECT_TRUE(std::regex_match(m.keyword, type)) << m.keyword;
    EXPECT_TRUE(types.insert(m.keyword).second) << "shared: " << m.keyword;
  }
  EXPECT_TRUE(types.count("labels-glossy"));
  EXPECT_TRUE(types.count("labels-glossy-high-quality"));
}

// The command line takes every paper by its media name and prints on that paper, not on
// another of its size.
TEST(MediaNames, CommandLineTakesEachMediaName) {
  std::string tmpl = (fs::temp_directory_path() / "vtx52-names-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  ProgramOptions env;
  env.extra_env = {"VTX52_STATE_DIR=" + (dir / "store").string()};
  const std::string vtx52 = (fs::path(VTX52_BIN_DIR) / "vtx52").string();
  const auto added = RunProgram(
      {vtx52, "printer", "add", "blx", "--port", "file:" + (dir / "out.bin").string()}, env);
  ASSERT_EQ(added.exit_code, 0) << added.err;
  std::string error;
  const auto model = cups::LoadPpdModel(nullptr, &error);
  ASSERT_TRUE(model) << error;
  for (const auto& p : model->papers) {
    // A file that is not there: the options are settled first, then the file is missing.
    const auto r = RunProgram({vtx52, "print", "-p", "blx", "-o", "paper=" + p.keyword, "-o",
                               "fit=fit", (dir / "missing.pdf").string()},
                              env);
    EXPECT_EQ(r.err.find("paper '"), std::string::npos) << p.keyword << ": " << r.err;
    EXPECT_NE(r.err.find("missing.pdf"), std::string::npos) << p.keyword << ": " << r.err;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vtx52::testing
