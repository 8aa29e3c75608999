// How a CUPS job's options, the PPD's defaults and the raster page set the job settings record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ppd_fixture.h"
#include "vtx52/cups/job_settings.h"
#include "vtx52/cups/ppd_writer.h"

namespace vtx52::testing {
namespace {

using cups::OptionMap;
using cups::RasterPage;

struct Mapped {
  cups::DevmodeBytes bytes;
  cups::MappingNotes notes;
  DevmodeView view() { return DevmodeView(bytes.data()); }
};

Mapped Map(const OptionMap& job, const std::optional<RasterPage>& page = std::nullopt,
           int copies = 1, OptionMap defaults = {}) {
  const auto model = MakeFixtureModel();
  Mapped m{model.defaults, {}};
  m.notes = cups::ApplyJobSettings(model, defaults, job, page, copies, m.view());
  return m;
}

RasterPage Page(std::string name, double w, double h, int dpi = 600) {
  RasterPage p;
  p.page_size_name = std::move(name);
  p.width_pt = w;
  p.length_pt = h;
  p.x_dpi = p.y_dpi = dpi;
  return p;
}

// Every driver option is set in one job, so a single call covers them all; CutCount's "Custom.7"
// gives 7 to both the value and the interval, and no choice lands in notes.ignored.
TEST(JobSettings, DriverOptionsSetTheirFields) {
  auto m = Map({{"ColorModel", "BlackOnly"},
                {"VTX52Halftone", "Dither"},
                {"VTX52Rotate180", "True"},
                {"VTX52CutControl", "True"},
                {"VTX52CutFirst", "False"},
                {"VTX52CutLast", "True"},
                {"VTX52CutBetween", "EachCopySetEveryN"},
                {"VTX52CutCount", "Custom.7"}});
  const auto d = m.view();
  EXPECT_EQ(d.planeCount(), 1u);
  EXPECT_EQ(d.monoTint(), 1u);
  EXPECT_EQ(d.tintSelect(), 255u);
  EXPECT_EQ(d.halftoneMethod(), 1u);
  EXPECT_EQ(d.rotate180(), 1u);
  EXPECT_EQ(d.pageEndControl(), 1u);
  EXPECT_EQ(d.pageEndFlags(), 0x1112u);
  EXPECT_EQ(d.pageEndValue(), 7);
  EXPECT_EQ(d.pageEndInterval(), 7);
  EXPECT_TRUE(m.notes.ignored.empty());
}

// The job's choices are applied over the `defaults` map, so Diffusion replaces the PPD's Dither; a
// CutCount of 0 is refused, recorded as "key=value", and the count keeps its default of 1.
TEST(JobSettings, JobOptionsWinOverPpdDefaultsAndBadChoicesAreNoted) {
  auto m = Map({{"VTX52Halftone", "Diffusion"}, {"VTX52CutCount", "0"}}, std::nullopt, 1,
               {{"VTX52Halftone", "Dither"}, {"ColorModel", "BlackOnly"}});
  EXPECT_EQ(m.view().halftoneMethod(), 2u);
  EXPECT_EQ(m.view().planeCount(), 1u);  // the PPD default applies where the job is silent
  ASSERT_EQ(m.notes.ignored.size(), 1u);
  EXPECT_EQ(m.notes.ignored[0], "VTX52CutCount=0");
  EXPECT_EQ(m.view().pageEndValue(), 1);
}

// A monochrome request and a grey raster each lead to one plane, but an explicit ColorModel=RGB
// beats print-color-mode and keeps four planes.
TEST(JobSettings, MonochromeRequestsAndGreyRastersMeanBlackOnly) {
  EXPECT_EQ(Map({{"print-color-mode", "monochrome"}}).view().planeCount(), 1u);
  RasterPage grey = Page("", 0, 0);
  grey.grey = true;
  EXPECT_EQ(Map({}, grey).view().planeCount(), 1u);
  EXPECT_EQ(Map({{"print-color-mode", "monochrome"}, {"ColorModel", "RGB"}}).view().planeCount(),
            4u);
}

// 141.73 x 85.04 pt is 50 x 30 mm, so both the media name and the older keyword must lead to the
// same paper key. A custom size comes out in 0.1 mm and is rounded: 200 pt is 705.6 → 706, and 100
// pt is 352.8 → 353.
TEST(JobSettings, PaperComesFromTheRenderedPage) {
  struct Case {
    RasterPage page;
    std::int16_t key;
    std::int16_t width, length;  // for the custom size
  };
  const Case kCases[] = {
      {Page("om_label_50x30mm", 141.73, 85.04), 101, 0, 0},
      // The keyword of a queue installed before the papers had media names.
      {Page("Label50x30mm", 141.73, 85.04), 101, 0, 0},
      // No name: matched by size within a point.
      {Page("", 283.0, 425.5), 102, 0, 0},
      // Neither: a custom size in 0.1 mm.
      {Page("Custom.200x100", 200, 100), 256, 706, 353},
  };
  for (const auto& c : kCases) {
    auto m = Map({}, c.page);
    EXPECT_TRUE(m.notes.refused.empty()) << m.notes.refused;
    EXPECT_EQ(m.view().dmPaperSize(), c.key) << c.page.page_size_name;
    if (c.key == 256) {
      EXPECT_EQ(m.view().dmPaperWidth(), c.width);
      EXPECT_EQ(m.view().dmPaperLength(), c.length);
      // All three dmFields bits under the mask 0xE must be set for a custom size, not just one of
      // them.
      EXPECT_EQ(m.view().dmFields() & 0xE, 0xEu);
    }
  }
}

// CUPS renders papers of one size alike; the paper the job names tells them apart. A size the
// pages do not have is refused, never printed on the rendered paper.
TEST(JobSettings, PaperTheJobNamesAmongOneSizeAndOtherSizesRefused) {
  // The first two papers share one size, 1016 x 1524 tenths of a mm, which is 288 x 432 pt or 4 x
  // 6 in. The third is 4 x 4 in, so only the job's paper name can choose between the first two.
  const auto model =
      cups::BuildPpdModel("Brightlane BLX-7700C",
                          {MakePaper({1, 2, "Roll 4 x 6 in", 1016, 1524, 15, 15, 27, 27}),
                           MakePaper({2, 0, "Die-cut 4 x 6 in", 1016, 1524, 15, 15, 15, 15, 30}),
                           MakePaper({3, 0, "Die-cut 4 x 4 in", 1016, 1016, 15, 15, 15, 15, 30})},
                          {MakeMedia(1, "Glossy Label Paper", 2)}, {600}, 9, MakeDefaults());
  struct Case {
    OptionMap job;
    std::int16_t key;  // 0: refused
    const char* says;
  };
  // An empty job takes the rendered roll paper. A 4x6 name the PPD lacks also falls back to it.
  // Sizes other than 4 x 6 in are refused, whether they are given by dimensions (w288h288) or by a
  // PPD name.
  const Case kCases[] = {
      {{}, 1, ""},
      {{{"media", "oe_die-cut_4x6in"}}, 2, ""},
      {{{"media", "labels-glossy,oe_die-cut_4x6in"}}, 2, ""},
      {{{"PageSize", "oe_die-cut_4x6in"}}, 2, ""},
      {{{"media", "na_index-4x6_4x6in"}}, 1, ""},
      {{{"media", "w288h288"}}, 0, "'w288h288' (101.6 x 101.6 mm) but its pages are 101.6 x 152.4"},
      {{{"media", "oe_die-cut_4x4in"}}, 0, "'oe_die-cut_4x4in' (Die-cut 4 x 4 in)"},
  };
  for (const auto& c : kCases) {
    cups::DevmodeBytes bytes = model.defaults;
    const DevmodeView d(bytes.data());
    const auto notes =
        cups::ApplyJobSettings(model, {}, c.job, Page("oe_roll_4x6in", 288, 432), 1, d);
    // `what` labels a failure with the first option's value, or "nothing" for the empty job.
    const std::string what = c.job.empty() ? "nothing" : c.job.begin()->second;
    if (c.key == 0) {
      EXPECT_NE(notes.refused.find(c.says), std::string::npos) << what << ": " << notes.refused;
      // Every refusal must also name the 4 x 4 paper, including the w288h288 case, which is given
      // by dimensions only.
      EXPECT_NE(notes.refused.find("oe_die-cut_4x4in"), std::string::npos) << notes.refused;
    } else {
      EXPECT_EQ(notes.refused, "") << what;
      EXPECT_EQ(d.dmPaperSize(), c.key) << what;
    }
  }
}

TEST(JobSettings, PaperAndResolutionFromOptionsWithoutARaster) {
  // With no raster, paper and resolution come from the options: the first entry of the media list
  // picks the paper, and 1200dpi sets both dmPrintQuality and dmYResolution.
  auto m = Map({{"media", "Die-cut60x40mm,Plainpaper"}, {"Resolution", "1200dpi"}});
  EXPECT_EQ(m.view().dmPaperSize(), 103);
  EXPECT_EQ(m.view().dmPrintQuality(), 1200);
  EXPECT_EQ(m.view().dmYResolution(), 1200);
  // A custom PageSize given in mm is stored in 0.1 mm: 50 x 80 mm becomes 500 x 800.
  auto custom = Map({{"PageSize", "Custom.50x80mm"}});
  EXPECT_EQ(custom.view().dmPaperSize(), 256);
  EXPECT_EQ(custom.view().dmPaperWidth(), 500);
  EXPECT_EQ(custom.view().dmPaperLength(), 800);
  // A resolution the printer does not have leaves the default.
  EXPECT_EQ(Map({{"Resolution", "300dpi"}}).view().dmPrintQuality(), 600);
}

TEST(JobSettings, MediaSetsKeyClassAndLimitsThePrintLevel) {
  // Given only the option, Mattefilm sets key 2, code 2 and a page level of 10.
  auto m = Map({{"MediaType", "Mattefilm"}});
  EXPECT_EQ(m.view().mediaKey(), 2u);
  EXPECT_EQ(m.view().mediaCode(), 2u);
  EXPECT_EQ(m.view().pageLevel(), 10);
  RasterPage page = Page("Label50x30mm", 141.73, 85.04);
  page.media_type = "Mymediaglossy";
  // The raster page's media_type wins over the MediaType option, so the key, code and level all
  // follow Mymediaglossy.
  auto r = Map({{"MediaType", "Mattefilm"}}, page);
  EXPECT_EQ(r.view().mediaKey(), 262u);
  EXPECT_EQ(r.view().mediaCode(), 3u);
  EXPECT_EQ(r.view().pageLevel(), 15);
}

TEST(JobSettings, PaperRulesOfTheSettingsPages) {
  // Kind 132 is always turned.
  EXPECT_EQ(Map({{"PageSize", "Turned80x50mm"}}).view().rotate180(), 1u);
  // A 30 mm label cut on its own would be under 38.1 mm: at least 2 labels a piece.
  auto m = Map({{"PageSize", "Label50x30mm"}, {"VTX52CutControl", "True"}});
  // Cutting at every 30 mm label would leave pieces under 38.1 mm, so both the value and the
  // interval rise to 2, giving 60 mm per piece.
  EXPECT_EQ(m.view().pageEndValue(), 2);
  EXPECT_EQ(m.view().pageEndInterval(), 2);
  // Without VTX52CutControl the count stays at 1, so the minimum only applies when cutting is on.
  EXPECT_EQ(Map({{"PageSize", "Label50x30mm"}}).view().pageEndValue(), 1);
}

TEST(JobSettings, CopiesAndOrientation) {
  // Three copies pass through unchanged, and orientation is always set to 1.
  auto m = Map({}, std::nullopt, 3);
  EXPECT_EQ(m.view().dmCopies(), 3);
  EXPECT_EQ(m.view().dmOrientation(), 1);
  // A copy count of 0 is raised to 1. Any count above 999, including 65536, is clamped to 999.
  EXPECT_EQ(Map({}, std::nullopt, 0).view().dmCopies(), 1);
  // Cut to what the printer takes, once, here.
  EXPECT_EQ(Map({}, std::nullopt, 65536).view().dmCopies(), 999);
  EXPECT_EQ(Map({}, std::nullopt, 1000).view().dmCopies(), 999);
}

TEST(OptionStrings, ParseLikeCups) {
  // Single quotes keep the space in 'd e', a bare name such as f becomes "true", and a backslash
  // escapes the quote inside double quotes.
  const auto o = cups::ParseOptionString("a=b c='d e' f g=\"h\\\"i\" PageSize=Custom.5x5mm");
  EXPECT_EQ(o.at("a"), "b");
  EXPECT_EQ(o.at("c"), "d e");
  EXPECT_EQ(o.at("f"), "true");
  EXPECT_EQ(o.at("g"), "h\"i");
  EXPECT_EQ(o.at("PageSize"), "Custom.5x5mm");
}

TEST(PpdDefaults, ReadBackFromTheGeneratedPpd) {
  namespace fs = std::filesystem;
  // The file name carries the process id so that concurrent test runs do not share one file.
  const fs::path path = fs::temp_directory_path() / ("vtx52-defaults-" + std::to_string(getpid()));
  std::ofstream(path) << cups::WritePpd(MakeFixtureModel(), "1");
  std::string error;
  const auto d = cups::ReadPpdDefaults(path, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->at("PageSize"), "om_label_100x150mm");
  EXPECT_EQ(d->at("VTX52Halftone"), "JointDiffusion");
  // Applying the PPD's own defaults leaves the default record as it was.
  auto m = Map({}, std::nullopt, 1, *d);
  const auto model = MakeFixtureModel();
  auto expected = model.defaults;
  DevmodeView e(expected.data());
  e.set_dmOrientation(1);
  e.set_dmFields(e.dmFields() | 0x103);
  e.set_dmCopies(1);
  // std::mismatch relies on both records being the same size, and reports the first byte where
  // they differ.
  const auto diff = std::mismatch(m.bytes.begin(), m.bytes.end(), expected.begin());
  EXPECT_EQ(diff.first, m.bytes.end())
      << "first difference at byte " << (diff.first - m.bytes.begin());
  fs::remove(path);

  // A *Default keyword 300 characters long must make ReadPpdDefaults fail, with "too long" in the
  // error message.
  std::ofstream(path) << "*Default" << std::string(300, 'x') << ": y\n";
  EXPECT_FALSE(cups::ReadPpdDefaults(path, &error));
  EXPECT_NE(error.find("too long"), std::string::npos);
  fs::remove(path);
}

}  // namespace
}  // namespace vtx52::testing
