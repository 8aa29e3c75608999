// The generated PPD: cupstestppd accepts it, every paper appears with its size and printable
// area, the custom size follows the user paper's kind, and the defaults follow the record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ppd_fixture.h"
#include "run_program.h"
#include "vtx52/cups/ppd_writer.h"

namespace vtx52::testing {
namespace {

namespace fs = std::filesystem;

// The newline after `line` stops a prefix of a longer PPD line from matching.
bool Contains(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

// A temporary directory with the PPD and a ServerBin holding the built filter, for cupstestppd.
class PpdCheck : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so tmpl then names the directory it made.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vtx52-ppd-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "serverbin/filter");
    const fs::path filter = fs::path(VTX52_BIN_DIR) / cups::kFilterName;
    // The filter is linked only when it was built; Check looks for this link to decide whether to
    // ask for the filter check to be skipped.
    if (fs::exists(filter))
      fs::create_symlink(filter, dir_ / "serverbin/filter" / filter.filename());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs cupstestppd on `ppd`; ignores the filter check when the filter is not built here.
  ProgramResult Check(const std::string& ppd) {
    // The temporary stream is flushed and closed at the end of this statement, before cupstestppd
    // reads the file.
    std::ofstream(dir_ / "test.ppd", std::ios::binary) << ppd;
    std::vector<std::string> argv{"cupstestppd"};
    if (!fs::exists(dir_ / "serverbin/filter" / cups::kFilterName))
      argv.insert(argv.end(), {"-I", "filters"});
    argv.push_back((dir_ / "test.ppd").string());
    ProgramOptions o;
    // With CUPS_SERVERBIN set, cupstestppd looks for the cupsFilter2 program in this private
    // folder and not the system's.
    o.extra_env = {"CUPS_SERVERBIN=" + (dir_ / "serverbin").string()};
    return RunProgram(argv, o);
  }
  fs::path dir_;
};

TEST_F(PpdCheck, CupstestppdPassesTheGeneratedFile) {
  if (FindProgram("cupstestppd").empty()) GTEST_SKIP() << "cupstestppd is not installed";
  const std::string ppd = cups::WritePpd(MakeFixtureModel(), "0.1.0");
  const auto r = Check(ppd);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\n" << ppd;
  EXPECT_NE(r.out.find("PASS"), std::string::npos) << r.out;
}

TEST(PpdWriter, EveryPresetPaperHasItsFourEntries) {
  // For the 50 x 30 mm label, 500 tenths gives 141.73 pt and 300 gives 85.04 pt; margins of 27 and
  // 15 tenths give 7.65 and 4.25 pt, so the area runs 7.65 4.25 up to 141.73-7.65=134.08 and
  // 85.04-4.25=80.79.
  const std::string ppd = cups::WritePpd(MakeFixtureModel(), "0.1.0");
  // Points = 0.1 mm x 72 / 254. Kind 8 pages include their gaps; kind 132 starts at the far
  // margins.
  const char* const kLines[] = {
      "*PageSize om_label_50x30mm/Label 50 x 30 mm: \"<</PageSize[141.73 85.04]/ImagingBBox "
      "null>>setpagedevice\"",
      "*PageRegion om_label_100x150mm/Label 100 x 150 mm: \"<</PageSize[283.46 425.20]/ImagingBBox "
      "null>>setpagedevice\"",
      "*ImageableArea om_label_50x30mm/Label 50 x 30 mm: \"7.65 4.25 134.08 80.79\"",
      "*PaperDimension om_label_50x30mm/Label 50 x 30 mm: \"141.73 85.04\"",
      "*PaperDimension om_die-cut_60x40mm/Die-cut 60 x 40 mm: \"181.42 121.89\"",
      "*ImageableArea om_die-cut_60x40mm/Die-cut 60 x 40 mm: \"3.40 2.83 178.02 119.06\"",
      "*ImageableArea om_turned_80x50mm/Turned 80 x 50 mm: \"11.34 2.83 218.27 136.06\"",
      "*DefaultPageSize: om_label_100x150mm",
  };
  // For the die-cut paper, 181.42 x 121.89 pt is 64.0 x 43.0 mm, which is 4 mm and 3 mm more than
  // its named 60 x 40 mm.
  for (const char* line : kLines) EXPECT_TRUE(Contains(ppd, line)) << line << "\n" << ppd;
  // The user size is the custom size, not a preset.
  EXPECT_EQ(ppd.find("User"), std::string::npos);
}

TEST(PpdWriter, CustomSizeKeepsToTheUserPapersKind) {
  auto model = MakeFixtureModel();
  std::string ppd = cups::WritePpd(model, "0.1.0");
  // These limits are 25 to 120 mm wide and 6 to 400 mm long. The HWMargins equal 27 and 15 tenths
  // of a mm, the user paper's margins.
  EXPECT_TRUE(Contains(ppd, "*ParamCustomPageSize Width: 1 points 70.87 340.16")) << ppd;
  EXPECT_TRUE(Contains(ppd, "*ParamCustomPageSize Height: 2 points 17.01 1133.86")) << ppd;
  EXPECT_TRUE(Contains(ppd, "*HWMargins: 7.65 4.25 7.65 4.25")) << ppd;

  // A kind without user sizes offers no custom size at all.
  PaperView(model.custom_paper->data()).set_kind(130);
  ppd = cups::WritePpd(model, "0.1.0");
  EXPECT_EQ(ppd.find("CustomPageSize"), std::string::npos);
}

TEST(PpdWriter, DefaultsFollowTheDefaultRecord) {
  auto model = MakeFixtureModel();
  const DevmodeView d(model.defaults.data());
  // Each setter writes into model.defaults through the view. Paper 103 is the die-cut label, media
  // key 262 is "My media: glossy", and one plane is expected to give BlackOnly.
  d.set_dmPaperSize(103);
  d.set_dmPrintQuality(1200);
  d.set_mediaKey(262);
  d.set_planeCount(1);
  d.set_halftoneMethod(1);
  d.set_pageEndControl(1);
  d.set_pageEndFlags(0x112);
  d.set_pageEndValue(4);
  const std::string ppd = cups::WritePpd(model, "0.1.0");
  const char* const kLines[] = {
      "*DefaultPageSize: om_die-cut_60x40mm",
      "*DefaultResolution: 1200dpi",
      "*DefaultMediaType: labels-my-media-glossy",
      "*DefaultColorModel: BlackOnly",
      "*DefaultVTX52Halftone: Dither",
      "*DefaultVTX52CutControl: True",
      "*DefaultVTX52CutFirst: False",
      "*DefaultVTX52CutLast: True",
      "*DefaultVTX52CutBetween: EachCopySet",
      "*DefaultVTX52CutCount: 4",
  };
  for (const char* line : kLines) EXPECT_TRUE(Contains(ppd, line)) << line << "\n" << ppd;
}

TEST(PpdWriter, MediaAndFilterLines) {
  const std::string ppd = cups::WritePpd(MakeFixtureModel(), "0.1.0");
  // The free media slot is left out; a ':' in a name cannot end the translation string.
  EXPECT_TRUE(Contains(ppd,
                       "*MediaType labels-plain/Plain paper: \"<</MediaType(labels-plain)>>"
                       "setpagedevice\""));
  // The ':' in "My media: glossy" comes out as '-' in the translation string.
  EXPECT_TRUE(Contains(ppd,
                       "*MediaType labels-my-media-glossy/My media- glossy: \"<</MediaType("
                       "labels-my-media-glossy)>>setpagedevice\""));
  // The filter line takes CUPS raster to the vtx52 command stream at cost 100.
  EXPECT_TRUE(Contains(ppd,
                       "*cupsFilter2: \"application/vnd.cups-raster "
                       "application/vnd.vtx52-commands 100 rastertovtx52\""));
  EXPECT_TRUE(Contains(ppd,
                       "*Resolution 1200dpi/1200 dpi: \"<</HWResolution[1200 1200]>>"
                       "setpagedevice\""));
}

TEST(PpdModel, KeywordsAreUniqueAndPlain) {
  using cups::MakeKeyword;
  // Spaces are dropped, and a blank text falls back to the given name; a 60-character text is cut
  // to 40.
  EXPECT_EQ(MakeKeyword("Label 100 x 150 mm", "P"), "Label100x150mm");
  EXPECT_EQ(MakeKeyword("  ", "Paper7"), "Paper7");
  EXPECT_EQ(MakeKeyword(std::string(60, 'a'), "P").size(), 40u);
  const auto model = cups::BuildPpdModel("Brightlane BLX-7700C",
                                         {MakePaper({1, 2, "Same", 500, 300, 0, 0, 0, 0}),
                                          MakePaper({2, 2, "Same", 500, 300, 0, 0, 0, 0})},
                                         {}, {600}, 1, MakeDefaults());
  ASSERT_EQ(model.papers.size(), 2u);
  // Both papers are 500 x 300 tenths, so they share the base name om_same_50x30mm; the second one
  // gets the suffix _2.
  EXPECT_EQ(model.papers[0].keyword, "om_same_50x30mm");
  EXPECT_EQ(model.papers[1].keyword, "om_same_50x30mm_2");
}

}  // namespace
}  // namespace vtx52::testing
