// Job options by name onto a printer's job settings: the shared table, the standard lp -o names,
// papers by name, size and tracking, media, the paper's rules, and the refusals.
#include <gtest/gtest.h>

#include <set>

#include "settings_fixture.h"
#include "vtx52/settings/job_options.h"

namespace vtx52::settings::testing {
namespace {

using vtx52::testing::MakeMedia;
using vtx52::testing::MakePaper;

// Walks the whole option table: each name and each distinct standard alias must be new to the set,
// FindJobOption must hand back that very table entry, and each choice must parse back to its value
// both from its PPD spelling and from the first word of its description.
TEST(JobOptionTable, NamesAreUniqueAndEveryPpdChoiceReadsBack) {
  std::set<std::string, std::less<>> names;
  for (const auto& o : JobOptions()) {
    EXPECT_TRUE(names.insert(std::string(o.name)).second) << o.name;
    // An alias that is empty or equal to the option's own name is skipped, so it is not counted
    // twice as a duplicate.
    if (!o.standard.empty() && o.standard != o.name) {
      EXPECT_TRUE(names.insert(std::string(o.standard)).second) << o.standard;
    }
    EXPECT_EQ(FindJobOption(o.name), &o);
    for (const auto& c : o.choices) {
      if (!c.ppd.empty()) {
        EXPECT_EQ(ParseJobValue(o, c.ppd), c.value) << o.name << " " << c.ppd;
      }
      // When words holds no space, find returns npos and substr keeps the whole text as the first
      // word.
      EXPECT_EQ(ParseJobValue(o, c.words.substr(0, c.words.find(' '))), c.value) << o.name;
    }
  }
}

TEST(JobOptionTable, ValuesAsTheyAreTyped) {
  struct Case {
    const char* option;
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case kCases[] = {
      {"color", "BLACK", 1},
      {"print-color-mode", "monochrome", 1},
      {"color", "BlackOnly", 1},
      {"print-color-mode", "auto", std::nullopt},
      {"cut", "yes", 1},
      {"cut", "False", 0},
      {"cut-count", "Custom.7", 7},
      {"cut-count", "0", std::nullopt},
      {"cut-count", "10000", std::nullopt},
      {"resolution", "1200dpi", 1200},
      {"resolution", "600x600", 600},
      {"resolution", "600x1200", std::nullopt},
      {"copies", "2x", std::nullopt},
      {"orientation-requested", "4", 2},
      {"orientation-requested", "5", std::nullopt},
      {"print-quality", "5", -4},
      {"print-scaling", "none", 2},
      {"print-scaling", "fill", 3},
      {"print-scaling", "stretch", std::nullopt},
  };
  for (const auto& c : kCases) {
    const auto* o = FindJobOption(c.option);
    ASSERT_NE(o, nullptr) << c.option;
    EXPECT_EQ(ParseJobValue(*o, c.text), c.value) << c.option << "=" << c.text;
  }
}

// Papers of one size tracked three ways, a short label, a turned card; two media.
class JobOptionsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Six papers replace the standard ones: three 4 x 6 in papers (1016 x 1524 in tenths of a
    // millimetre) that differ in kind, gaps and flags, a 2 x 1 in label (508 x 254), a card of
    // kind 132, and the user size under key 256.
    fixture_.papers = {
        MakePaper({1, 2, "Roll 4 x 6 in", 1016, 1524, 15, 15, 27, 27}),
        MakePaper({2, 0, "Die-cut 4 x 6 in", 1016, 1524, 15, 15, 15, 15, 30, 15, 15, 0x3800}),
        MakePaper({3, 3, "Mark 4 x 6 in", 1016, 1524, 15, 15, 27, 27, 30, 0, 0, 0x800}),
        MakePaper({4, 0, "Die-cut 2 x 1 in", 508, 254, 15, 15, 15, 15, 30, 15, 15, 0x3800}),
        MakePaper({5, 132, "Card turned", 860, 540, 15, 15, 15, 15}),
        MakePaper({256, 2, "User size", 900, 1100, 20, 20, 30, 30}),
    };
    fixture_.SetScalar(2026, 6);
    fixture_.media_slots = {MakeMedia(1, "Matte", 1), MakeMedia(5, "Gloss", 2)};
    // The device information file and the printer's stored paper and media lists are filled from
    // the same fixture_, so both hold the same papers and media.
    UseDif();
    StorePapers();
    std::vector<MediaRecord> media(fixture_.media_slots.begin(), fixture_.media_slots.end());
    ASSERT_TRUE(WriteMediaList(*printer_, media));
  }

  struct Applied {
    std::array<std::uint8_t, kDevmodeSize> bytes;
    JobOptionsResult result;
    DevmodeView view() { return DevmodeView(bytes.data()); }
  };
  Applied Apply(const std::vector<std::string>& options) {
    // Each call starts from a fresh default record, so options from one case never carry into the
    // next. ApplyJobOptions changes the bytes in place; the result carries the error, the message
    // and outcomes kept outside the record, such as scaling.
    Applied a{DefaultRecord(), {}};
    a.result = ApplyJobOptions(a.bytes, *printer_, options);
    return a;
  }
};

TEST_F(JobOptionsTest, PapersByNameKeySizeAndTracking) {
  struct Case {
    std::vector<std::string> options;
    std::int16_t paper;
  };
  // Sizes are matched in tenths of a millimetre. 50.8x25.4mm gives 508 x 254, which is key 4. 2x1
  // in and w144h72 points (144 / 72 = 2 in by 1 in) land on that same paper. A custom size that
  // matches no stored paper becomes the user size, key 256.
  const Case kCases[] = {
      {{"paper=Die-cut 4 x 6 in"}, 2},
      {{"paper=3"}, 3},
      {{"paper=diecut4x6IN"}, 2},  // as the PPD's keyword writes it
      {{"paper=4x6in"}, 1},        // the size, tracked like the paper before
      {{"paper=2", "media=na_index-4x6_4x6in"}, 2},
      {{"paper=50.8x25.4mm"}, 4},
      {{"media=Gloss,Mark 4 x 6 in"}, 3},
      {{"media-tracking=mark"}, 3},
      {{"media-tracking=gap", "paper=3"}, 2},  // tracking is settled after the paper
      {{"paper=2", "media-tracking=gap"}, 2},
      // The media names, and sizes the way lp and PPDs write them.
      {{"paper=oe_mark_4x6in"}, 3},
      {{"paper=OE_DIE-CUT_4x6IN"}, 2},
      {{"paper=om_card-turned_86x54mm"}, 5},
      {{"paper=2x1"}, 4},
      {{"paper=w144h72"}, 4},
      {{"media=Custom.90x110mm"}, 256},
      {{"paper=Custom.3.5x4.5in"}, 256},
  };
  for (const auto& c : kCases) {
    auto a = Apply(c.options);
    ASSERT_EQ(a.result.error, JobOptionError::kNone) << c.options[0] << ": " << a.result.message;
    EXPECT_EQ(a.view().dmPaperSize(), c.paper) << c.options[0];
    // The public paper number and the key inside the embedded paper record must both name the same
    // paper.
    EXPECT_EQ(a.view().paper().key(), static_cast<std::uint32_t>(c.paper)) << c.options[0];
  }
}

TEST_F(JobOptionsTest, CustomSizesAreAskedExactly) {
  // Custom.90x110mm gives 900 x 1100 tenths, and custom_size reports the width in the same unit.
  // Custom.144x72 carries no unit: 144 / 72 = 2 in = 50.8 mm = 508, and 72 points = 1 in = 254.
  auto a = Apply({"paper=Custom.90x110mm"});
  ASSERT_EQ(a.result.error, JobOptionError::kNone) << a.result.message;
  EXPECT_EQ(a.view().dmPaperWidth(), 900);
  EXPECT_EQ(a.view().dmPaperLength(), 1100);
  ASSERT_TRUE(a.result.custom_size);
  EXPECT_DOUBLE_EQ(a.result.custom_size->first, 900);
  auto b = Apply({"paper=Custom.144x72"});  // points, as CUPS writes them
  EXPECT_EQ(b.view().dmPaperWidth(), 508);
  EXPECT_EQ(b.view().dmPaperLength(), 254);
}

TEST_F(JobOptionsTest, StandardNamesSetWhatTheirOwnNamesSet) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> kPairs[] = {
      {{"print-color-mode=monochrome"}, {"color=black"}},
      {{"print-color-mode=color"}, {"color=color"}},
      {{"orientation-requested=4"}, {"orientation=landscape"}},
      {{"print-quality=draft"}, {"quality=3"}},
      {{"printer-resolution=1200dpi"}, {"resolution=1200"}},
      {{"media-type=Gloss"}, {"media=Gloss"}},
      {{"media-type=labels-gloss"}, {"media=Gloss"}},
      {{"copies=3"}, {"copies=3"}},
  };
  // The records are compared byte for byte. A standard name must therefore leave every field
  // exactly as its own name does, not only the field it targets.
  for (const auto& [standard, own] : kPairs) {
    auto a = Apply(standard);
    auto b = Apply(own);
    ASSERT_EQ(a.result.error, JobOptionError::kNone) << a.result.message;
    EXPECT_EQ(a.bytes, b.bytes) << standard[0];
  }
  // Scaling is not kept in the record, so it is checked on the result instead.
  EXPECT_EQ(Apply({"print-scaling=none"}).result.scaling, Scaling::kActual);
  EXPECT_EQ(Apply({"fit=fit"}).result.scaling, Scaling::kFit);
}

TEST_F(JobOptionsTest, BlackOnlyIsTheColourPagesNoTintChoice) {
  // black uses one plane with a tint and keeps monochrome at 0, while mono sets monochrome.
  // Options apply in order, so color=color after color=black restores four planes and clears the
  // tint.
  auto black = Apply({"color=black"});
  EXPECT_EQ(black.view().planeCount(), 1u);
  EXPECT_EQ(black.view().monoTint(), 1u);
  EXPECT_EQ(black.view().tintSelect(), 255u);
  EXPECT_EQ(black.view().monochrome(), 0u);
  auto back = Apply({"color=black", "color=color"});
  EXPECT_EQ(back.view().planeCount(), 4u);
  EXPECT_EQ(back.view().monoTint(), 0u);
  auto mono = Apply({"color=mono"});
  EXPECT_EQ(mono.view().planeCount(), 1u);
  EXPECT_EQ(mono.view().monochrome(), 1u);
}

TEST_F(JobOptionsTest, CutterAndThePapersRules) {
  auto cut = Apply({"cut=on", "cut-first=off", "cut-last=on", "cut-between=each-copy-set-every-n",
                    "cut-count=7"});
  ASSERT_EQ(cut.result.error, JobOptionError::kNone) << cut.result.message;
  EXPECT_EQ(cut.view().pageEndControl(), 1u);
  EXPECT_EQ(cut.view().pageEndFlags(), 0x1112u);
  // cut-count=7 sets both the page-end value and the interval.
  EXPECT_EQ(cut.view().pageEndValue(), 7);
  EXPECT_EQ(cut.view().pageEndInterval(), 7);
  // A 2.8 mm piece (label and gap) is under the cutter's 38.1 mm: two labels a piece.
  auto short_label = Apply({"paper=4", "cut=on"});
  // Paper 4 is 254 long with a 30 gap, so one piece is 284 tenths, under the 381 of 38.1 mm. Two
  // pieces make 568, which reaches it, hence 2.
  EXPECT_EQ(short_label.view().pageEndValue(), 2);
  EXPECT_EQ(short_label.view().pageEndInterval(), 2);
  // Without cut=on, the same short paper keeps a value of 1.
  EXPECT_EQ(Apply({"paper=4"}).view().pageEndValue(), 1);
  // Paper 5 is the card of kind 132, which the record expects turned by 180 degrees.
  EXPECT_EQ(Apply({"paper=5"}).view().rotate180(), 1u);
  // The medium class 2 limits the print level to 10.
  auto gloss = Apply({"media=Gloss"});
  EXPECT_EQ(gloss.view().mediaKey(), 5u);
  EXPECT_EQ(gloss.view().mediaCode(), 2u);
  EXPECT_EQ(gloss.view().pageLevel(), 10);
}

TEST_F(JobOptionsTest, RefusalsNameTheOptionAndWhatIsAllowed) {
  struct Case {
    std::vector<std::string> options;
    JobOptionError error;
    const char* says;
  };
  // Syntax and range problems are kUsage, and names that match nothing are kNotFound. A bare
  // option without = is refused as unknown. A media-type naming a paper is not taken as a paper.
  // Paper 4 has no mark-tracked paper of its own size.
  const Case kCases[] = {
      {{"gloss=high"}, JobOptionError::kUsage, "unknown option 'gloss=high'"},
      {{"copies"}, JobOptionError::kUsage, "unknown option 'copies'"},
      {{"print-scaling=stretch"}, JobOptionError::kUsage, "is not one of auto|fit|actual|fill"},
      {{"cut-count=0"}, JobOptionError::kUsage, "is not a number from 1..9999"},
      {{"orientation-requested=5"}, JobOptionError::kUsage, "portrait|landscape"},
      {{"paper=Poster"}, JobOptionError::kNotFound, "paper 'Poster' is not known"},
      {{"media=Nowhere"}, JobOptionError::kNotFound, "neither a medium nor a paper"},
      {{"media-type=Roll 4 x 6 in"}, JobOptionError::kNotFound, "medium 'Roll 4 x 6 in'"},
      {{"paper=4", "media-tracking=mark"}, JobOptionError::kNotFound, "no mark paper"},
      // Never printed on a paper of another size; the list names the media names too.
      {{"paper=Letter"}, JobOptionError::kNotFound, "'Letter' (215.9 x 279.4 mm) is not known"},
      {{"paper=4x4"}, JobOptionError::kNotFound, "Mark 4 x 6 in (oe_mark_4x6in)"},
      {{"paper=w288h288"}, JobOptionError::kNotFound, "or a size of your own as Custom.WxHmm"},
      {{"resolution=300"},
       JobOptionError::kUsage,
       "300 dpi is not offered by the printer (600|1200)"},
      {{"printer-resolution=601dpi"}, JobOptionError::kUsage, "601 dpi is not offered"},
  };
  for (const auto& c : kCases) {
    auto a = Apply(c.options);
    EXPECT_EQ(a.result.error, c.error) << c.options.back();
    // Only a substring of the message is checked, so the wording around it is free to change.
    EXPECT_NE(a.result.message.find(c.says), std::string::npos) << a.result.message;
  }
}

}  // namespace
}  // namespace vtx52::settings::testing
