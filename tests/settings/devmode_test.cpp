// Defaults and validation of the job settings record.
#include "settings_fixture.h"

namespace vtx52::settings {
namespace {

using testing::SettingsTest;
using Record = std::array<std::uint8_t, kDevmodeSize>;

// Each test starts with a device information file from fixture_ installed by UseDif and the papers
// stored on printer_. Tests that change fixture_ call UseDif again before they build a record.
class DevmodeTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    UseDif();
    StorePapers();
  }
};

TEST_F(DevmodeTest, DefaultsComeFromTheDeviceInformation) {
  // The expected values follow the standard fixture: default paper key 1 "Label 100 x 150" at 1000
  // x 1500, collate 1, the resolution list 600 and 1200, and the favourite name from text 4710.
  Record r = DefaultRecord();
  const DevmodeView v(r.data());
  EXPECT_TRUE(IsDriverDevmode(r));
  EXPECT_EQ(v.dmDeviceName(), "");
  EXPECT_EQ(v.dmSpecVersion(), 0x0401);
  EXPECT_EQ(v.dmDriverVersion(), 0x0500);
  EXPECT_EQ(v.dmSize(), 220);
  EXPECT_EQ(v.dmDriverExtra(), 1164);
  EXPECT_EQ(v.dmFields(), 0x800D0Fu);
  EXPECT_EQ(v.dmOrientation(), 1);
  EXPECT_EQ(v.dmPaperSize(), 1);
  EXPECT_EQ(v.dmPaperWidth(), 1000);
  EXPECT_EQ(v.dmPaperLength(), 1500);
  EXPECT_EQ(v.dmScale(), 100);
  EXPECT_EQ(v.dmCopies(), 1);
  EXPECT_EQ(v.dmDefaultSource(), 7);
  EXPECT_EQ(v.dmPrintQuality(), 600);
  EXPECT_EQ(v.dmYResolution(), 600);
  EXPECT_EQ(v.dmColor(), 2);
  EXPECT_EQ(v.dmDuplex(), 1);
  EXPECT_EQ(v.dmTTOption(), 1);
  EXPECT_EQ(v.dmCollate(), 1);
  EXPECT_EQ(v.dmFormName(), "Label 100 x 150");
  EXPECT_EQ(v.dmPelsWidth(), 649u);
  EXPECT_EQ(v.dmPelsHeight(), 1074u);
  EXPECT_EQ(v.dmICMMethod(), 1u);
  EXPECT_EQ(v.dmICMIntent(), 2u);
  EXPECT_EQ(v.dmMediaType(), 1u);
  EXPECT_EQ(v.dmDitherType(), 2u);
  EXPECT_EQ(v.pageLevel(), 15);
  // The stored paper record is copied whole into the private paper slot at k_paper.
  EXPECT_TRUE(std::equal(fixture_.papers[0].begin(), fixture_.papers[0].end(),
                         r.begin() + DevmodeView::k_paper));
  EXPECT_EQ(v.paperCount(), 0u);  // no printer is named after the model
  EXPECT_EQ(v.optionFlag(), 1u);
  EXPECT_EQ(v.planeCount(), 4u);
  EXPECT_EQ(v.matchingMode(), 6u);
  EXPECT_EQ(v.gammaSelect(), 2u);
  EXPECT_EQ(v.halftoneMethod(), 3u);
  EXPECT_EQ(v.mediaCode(), 1u);
  EXPECT_EQ(v.tintSelect(), 255u);
  EXPECT_EQ(r[560], 4);
  EXPECT_EQ(r[561], 1);
  EXPECT_EQ(r[562], 1);
  EXPECT_EQ(r[563], 0);
  EXPECT_EQ(v.matchingOverride(), 2u);
  EXPECT_EQ(v.processFlags(), 1u);
  EXPECT_EQ(v.favoriteName(), "Default settings");
  EXPECT_EQ(v.favoriteIndex(), 1);
  EXPECT_EQ(v.pagesPerSide(), 1u);
  EXPECT_EQ(v.pageEndValue(), 1);
  EXPECT_EQ(v.pageEndInterval(), 1);
  EXPECT_EQ(v.pageEndFlags(), 3u);
  EXPECT_EQ(v.overlayMode(), 2);
  EXPECT_EQ(v.overlayVariant(), 2);
  EXPECT_EQ(v.mediaKey(), 1u);
  EXPECT_TRUE(ValidateDevmode(r, *printer_));
}

TEST_F(DevmodeTest, DefaultsOfAPaperWithGapsIncludeThem) {
  // Default key 2 picks "Die-cut 50 x 80" (500 x 800, gap 30, left and right gaps 30). The public
  // sizes include the gaps: width 500 + 30 + 30 = 560 and length 800 + 30 = 830.
  fixture_.SetScalar(2030, 2);
  UseDif();
  Record r = DefaultRecord();
  const DevmodeView v(r.data());
  EXPECT_EQ(v.dmPaperWidth(), 560);
  EXPECT_EQ(v.dmPaperLength(), 830);
  // An unknown default key takes the last paper of the table.
  fixture_.SetScalar(2030, 77);
  UseDif();
  // Assigning to r reuses the same storage, so v reads the new record without being rebuilt.
  r = DefaultRecord();
  // 256 is the key of "User size", the last of the four standard papers.
  EXPECT_EQ(v.dmPaperSize(), 256);
}

TEST_F(DevmodeTest, PaperCountComesFromThePrinterNamedAfterTheModel) {
  // This printer is named after the model. The two papers written to it give the count of 2 in a
  // fresh default record.
  auto model = AddAndOpen("Brightlane BLX-7700C");
  std::vector<PaperRecord> two(fixture_.papers.begin(), fixture_.papers.begin() + 2);
  ASSERT_TRUE(WritePaperList(model, two));
  Record r = DefaultRecord();
  EXPECT_EQ(DevmodeView(r.data()).paperCount(), 2u);
  // Validation against printer_ replaces the count 2 with 4, the count held by printer_ and not by
  // the model printer.
  ASSERT_TRUE(ValidateDevmode(r, *printer_));  // refreshed from the printer validated against
  EXPECT_EQ(DevmodeView(r.data()).paperCount(), 4u);
}

TEST_F(DevmodeTest, LongNamesStayInsideTheirFields) {
  // An 80-character paper name and a 100-character favourite name are cut to 31 and 63 characters
  // in the record.
  const std::string long_name(80, 'N');
  vtx52::testing::PaperFields spec{1, 2, long_name, 1000, 1500, 15, 15, 27, 27};
  fixture_.papers[0] = vtx52::testing::MakePaper(spec);
  fixture_.texts[4710] = std::string(100, 'F');
  UseDif();
  Record r = DefaultRecord();
  const DevmodeView v(r.data());
  EXPECT_EQ(v.dmFormName(), std::string(31, 'N'));
  EXPECT_EQ(v.favoriteName(), std::string(63, 'F'));
  EXPECT_TRUE(IsDriverDevmode(r));  // the signature after dmFormName is intact
}

TEST_F(DevmodeTest, WithoutDeviceInformationTheRecordIsLeftAlone) {
  Record r;
  // The 0xAB fill shows any byte that a failed call writes. Two failures are checked: no file at
  // the path, then a file with no papers.
  r.fill(0xAB);
  ::setenv("VTX52_DIF_PATH", (dir_ / "missing.dif").c_str(), 1);
  EXPECT_FALSE(MakeDefaultDevmode(r, &*printer_));
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 0xAB; }));
  fixture_.papers.clear();
  UseDif();
  EXPECT_FALSE(MakeDefaultDevmode(r, &*printer_));
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

TEST_F(DevmodeTest, ForeignAndDamagedRecordsAreRejected) {
  // Each case changes one byte of a good record. The third case changes the second byte of
  // dmDriverExtra, so the private size is no longer the expected 1164.
  const Record good = DefaultRecord();
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  } cases[] = {
      {"signature changed", DevmodeView::k_signature + 2, 'Y'},
      {"signature terminator missing", DevmodeView::k_signature + 10, 'x'},
      {"other private size", DevmodeView::k_dmDriverExtra + 1, 0x05},
  };
  for (const auto& c : cases) {
    Record r = good;
    r[c.offset] = c.value;
    EXPECT_FALSE(IsDriverDevmode(r)) << c.what;
    EXPECT_FALSE(ValidateDevmode(r, *printer_)) << c.what;
  }
  // A record one byte shorter than kDevmodeSize is rejected on its length alone.
  EXPECT_FALSE(IsDriverDevmode(std::span(good).first(kDevmodeSize - 1)));
  Record r = good;
  DevmodeView(r.data()).set_dmSize(0);  // the public size is not checked
  EXPECT_TRUE(ValidateDevmode(r, *printer_));
}

TEST_F(DevmodeTest, CopyingAnApplicationRecordIsBounded) {
  const Record good = DefaultRecord();
  Record out;
  // A short input with sizes that claim the whole record: only what is there is copied.
  EXPECT_EQ(CopyDevmode(std::span(good).first(300), out), 300u);
  // Bytes past the end of the input are zeroed in out, not left as they were.
  EXPECT_EQ(out[299], good[299]);
  EXPECT_EQ(out[300], 0);
  // A 100-byte input, which does not hold the 220 bytes dmSize claims, copies nothing and returns
  // 0.
  EXPECT_EQ(CopyDevmode(std::span(good).first(100), out), 0u);
  Record big = good;
  // A private size of 60000 is capped: the copy returns kDevmodeSize. The copy is then not
  // recognised, because its private size differs.
  DevmodeView(big.data()).set_dmDriverExtra(60000);
  EXPECT_EQ(CopyDevmode(big, out), kDevmodeSize);
  EXPECT_FALSE(IsDriverDevmode(out));
}

// From the cases: copies and the page-end values are clamped to 1..999 (0 and -5 give 1, 32767
// gives 999). A favourite index of 0 to 11 is kept, and 12 or -1 becomes 1.
TEST_F(DevmodeTest, ValidationClampsCountsAndIndexes) {
  struct Case {
    std::int16_t copies, want_copies;
    std::int32_t favorite, want_favorite;
    std::int32_t page_end, want_page_end;
  } cases[] = {
      {0, 1, 12, 1, 0, 1},    {-5, 1, -1, 1, -3, 1},    {1000, 999, 11, 11, 1000, 999},
      {999, 999, 0, 0, 5, 5}, {32767, 999, 3, 3, 1, 1},
  };
  for (const auto& c : cases) {
    Record r = DefaultRecord();
    const DevmodeView v(r.data());
    v.set_dmCopies(c.copies);
    v.set_favoriteIndex(c.favorite);
    v.set_pageEndValue(c.page_end);
    v.set_pageEndInterval(c.page_end);
    EXPECT_TRUE(ValidateDevmode(r, *printer_));
    EXPECT_EQ(v.dmCopies(), c.want_copies) << c.copies;
    EXPECT_EQ(v.favoriteIndex(), c.want_favorite) << c.favorite;
    EXPECT_EQ(v.pageEndValue(), c.want_page_end) << c.page_end;
    EXPECT_EQ(v.pageEndInterval(), c.want_page_end) << c.page_end;
  }
}

// From the cases: a positive quality settles on a listed value (300 gives 600, 1200 stays 1200).
// -1 and -2 give 600, and -3 and -4 give 1200. dmYResolution, set to 77, always ends equal to the
// chosen quality.
TEST_F(DevmodeTest, PrintQualitySettlesOnAListedResolution) {
  struct Case {
    std::vector<std::pair<std::int32_t, std::int32_t>> list;
    std::int16_t quality, want;
  } cases[] = {
      {{{600, 600}, {1200, 1200}}, 1200, 1200},
      {{{600, 600}, {1200, 1200}}, 300, 600},
      {{{600, 600}, {1200, 1200}}, -4, 1200},
      {{{600, 600}, {1200, 1200}}, -3, 1200},
      {{{1200, 1200}}, -4, 1200},
      {{{600, 600}, {1200, 1200}}, -1, 600},
      {{{600, 600}, {1200, 1200}}, -2, 600},
      {{{1200, 1200}, {600, 600}}, -5, 1200},
      {{{1200, 1200}, {600, 600}}, 600, 600},
  };
  for (const auto& c : cases) {
    fixture_.SetPairs(1006, c.list);
    UseDif();
    Record r = DefaultRecord();
    const DevmodeView v(r.data());
    v.set_dmPrintQuality(c.quality);
    v.set_dmYResolution(77);
    EXPECT_TRUE(ValidateDevmode(r, *printer_)) << c.quality;
    EXPECT_EQ(v.dmPrintQuality(), c.want) << c.quality;
    EXPECT_EQ(v.dmYResolution(), c.want) << c.quality;
  }
  // A record built while 600 is listed fails validation once the device information lists no
  // resolutions at all.
  fixture_.SetPairs(1006, {{600, 600}});
  UseDif();
  Record r = DefaultRecord();
  fixture_.SetPairs(1006, {});
  UseDif();
  EXPECT_FALSE(ValidateDevmode(r, *printer_));
}

// Validation fails for three reasons: an unknown paper key 99, the default field mask with bit 0x2
// cleared, or no stored paper list on the printer.
TEST_F(DevmodeTest, PaperMustBeInTheStoredList) {
  Record r = DefaultRecord();
  DevmodeView(r.data()).set_dmPaperSize(99);
  EXPECT_FALSE(ValidateDevmode(r, *printer_));
  r = DefaultRecord();
  DevmodeView(r.data()).set_dmFields(0x800D0F & ~0x2u);
  EXPECT_FALSE(ValidateDevmode(r, *printer_));
  r = DefaultRecord();
  ASSERT_TRUE(printer_->DeleteData(names::kPaperInfo));
  EXPECT_FALSE(ValidateDevmode(r, *printer_));
}

// Choosing key 3 makes validation copy that paper's name and sizes (800 x 1000) over the width 1,
// set dmColor back to 2, and clear the added 0x40000 field bit.
TEST_F(DevmodeTest, ChoosingAPresetCopiesItsRecord) {
  Record r = DefaultRecord();
  const DevmodeView v(r.data());
  v.set_dmPaperSize(3);
  v.set_dmPaperWidth(1);
  v.set_dmColor(1);
  v.set_dmFields(0x800D0F | 0x40000);
  EXPECT_TRUE(ValidateDevmode(r, *printer_));
  EXPECT_EQ(v.paper().key(), 3u);
  EXPECT_EQ(v.dmFormName(), "Continuous 80");
  EXPECT_EQ(v.dmPaperWidth(), 800);
  EXPECT_EQ(v.dmPaperLength(), 1000);
  EXPECT_EQ(v.dmColor(), 2);
  EXPECT_EQ(v.dmFields(), 0x800D0Fu);
}

// The stored scaling switch adds or removes the 0x10 field bit: 0x800D0F becomes 0x800D1F and back
// again.
TEST_F(DevmodeTest, ScaleFieldFollowsTheStoredScalingSwitch) {
  Record r = DefaultRecord();
  ASSERT_TRUE(printer_->SetDword(names::kScaling, 1));
  EXPECT_TRUE(ValidateDevmode(r, *printer_));
  EXPECT_EQ(DevmodeView(r.data()).dmFields(), 0x800D1Fu);
  ASSERT_TRUE(printer_->SetDword(names::kScaling, 0));
  EXPECT_TRUE(ValidateDevmode(r, *printer_));
  EXPECT_EQ(DevmodeView(r.data()).dmFields(), 0x800D0Fu);
}

// The default dmICMMethod is 1. Setting skipMatching makes validation change it to 2.
TEST_F(DevmodeTest, ColourMatchingSwitchSetsTheIcmMethod) {
  Record r = DefaultRecord();
  DevmodeView(r.data()).set_skipMatching(1);
  EXPECT_TRUE(ValidateDevmode(r, *printer_));
  EXPECT_EQ(DevmodeView(r.data()).dmICMMethod(), 2u);
}

// A label size passes validation again and again without growing.
TEST_F(DevmodeTest, LabelUserSizeIsStable) {
  // The die-cut paper keeps its 500 x 800 record under the user key 256. The public sizes already
  // include its gaps (560 x 830), and three passes must leave all four values unchanged.
  Record r = DefaultRecord();
  const DevmodeView v(r.data());
  std::copy(fixture_.papers[1].begin(), fixture_.papers[1].end(), r.begin() + DevmodeView::k_paper);
  v.paper().set_key(256);
  v.set_dmPaperSize(256);
  v.set_dmPaperWidth(560);
  v.set_dmPaperLength(830);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ValidateDevmode(r, *printer_));
    EXPECT_EQ(v.paper().width(), 500u);
    EXPECT_EQ(v.paper().length(), 800u);
    EXPECT_EQ(v.dmPaperWidth(), 560);
    EXPECT_EQ(v.dmPaperLength(), 830);
  }
}

// A user size that lacks one of the public sizes is checked from its paper all the same.
TEST_F(DevmodeTest, UserSizeWithoutPublicSizesIsStillChecked) {
  // Each mask lacks at least one of the bits 0x4 and 0x8 of the default 0x800D0F.
  for (std::uint32_t fields : {0x800D03u, 0x800D07u, 0x800D0Bu}) {
    Record r = DefaultRecord();
    const DevmodeView v(r.data());
    std::copy(fixture_.papers[3].begin(), fixture_.papers[3].end(),
              r.begin() + DevmodeView::k_paper);
    v.set_dmPaperSize(256);
    v.set_dmFields(fields);
    // Length 5 and top 60000 are broken values. Validation restores them from the stored user
    // size: length 1100, top 20, and printable length 1100 - 20 - 20 = 1060.
    v.paper().set_length(5);
    v.paper().set_top(60000);
    ASSERT_TRUE(ValidateDevmode(r, *printer_));
    EXPECT_EQ(v.paper().length(), 1100u) << fields;
    EXPECT_EQ(v.paper().top(), 20u) << fields;
    EXPECT_EQ(v.paper().printable_length(), 1060u) << fields;
    EXPECT_EQ(v.dmPaperLength(), 1100) << fields;
  }
}

TEST_F(DevmodeTest, PrinterDefaultIsReadBounded) {
  Record out;
  // With no default stored on the printer, reading fails.
  EXPECT_FALSE(ReadPrinterDevmode(*printer_, out));
  const Record good = DefaultRecord();
  ASSERT_TRUE(printer_->SetDefaultDevmode(std::span(good).first(500)));
  out.fill(0xEE);
  ASSERT_TRUE(ReadPrinterDevmode(*printer_, out));
  EXPECT_TRUE(std::equal(good.begin(), good.begin() + 500, out.begin()));
  // Only the 500 stored bytes are copied. The rest of out is zeroed, which overwrites the 0xEE
  // fill.
  EXPECT_EQ(out[500], 0);
  ASSERT_TRUE(printer_->SetDefaultDevmode(good));
  ASSERT_TRUE(ReadPrinterDevmode(*printer_, out));
  EXPECT_EQ(out, good);
}

}  // namespace
}  // namespace vtx52::settings
