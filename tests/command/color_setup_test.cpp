// The colour correction parameter record filled from the job settings and the printer data.
#include <cstring>

#include "transform_fixture.h"

namespace vtx52::command::testing {
namespace {

// SetUp builds a default device, so each test only changes settings or printer data before calling
// Fill.
class ColorSetupTest : public TransformTest {
 protected:
  void SetUp() override {
    TransformTest::SetUp();
    MakeDevice({});
  }
  // Fill runs the setup for a line width of 256 and returns a view over the record. Each call
  // refills the same setup_, so it reflects any settings changed since the last call. The
  // const_cast is there because the view takes a non-const pointer.
  mcc4::ParamsView Fill() {
    const auto access = DeviceAccess::ForDevice(device_.data());
    setup_.Fill(access, PrinterOutput(&*printer_), 256);
    return mcc4::ParamsView(const_cast<std::uint8_t*>(setup_.params().data()));
  }
  // Reads head position i as a little-endian 32-bit word from the record.
  std::uint32_t HeadPosition(int i) {
    return LoadLe32(setup_.params().data() + kHeadPositionsOffset + 4 * i);
  }
  ColorSetup setup_;
};

// Without the duty and head position values the record still says how wide a line is and how
// its pixels are laid out, so colour correction opens.
TEST_F(ColorSetupTest, MissingDutyAndRegistrationKeepLineLayout) {
  ASSERT_TRUE(printer_->DeleteData("APGD_MCC4DUTYPARAM"));
  ASSERT_TRUE(printer_->DeleteData("APUI_REGPOSITION"));
  SetDword("APGD_DWMCC4DEVFLAG", 0x20);
  const auto p = Fill();
  EXPECT_EQ(p.width(), 256u);
  EXPECT_EQ(p.inputFormat(), mcc4::kInputRgbx);
  EXPECT_EQ(p.deviceFlags(), 0x20u);
  EXPECT_EQ(p.singleDuty(0), 0);
  // With no stored registration, each of the four head positions takes the value 30.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(HeadPosition(i), 30u);
  ASSERT_NE(Open(), nullptr);
  // Opening the transform and starting a job must both succeed with this partial record.
  EXPECT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 1);
}

struct DutyCase {
  std::vector<std::uint8_t> stored;
  std::array<std::uint8_t, 4> single;
  std::array<std::uint8_t, 4> mixed;
};

class DutyTest : public ColorSetupTest, public ::testing::WithParamInterface<DutyCase> {};

TEST_P(DutyTest, StoredDutyFillsSingleAndMixed) {
  // The first four stored bytes are the single duties and the next four the mixed ones. Bytes
  // beyond eight are ignored, and a record of four bytes leaves the mixed duties at 0.
  SetBinary("APGD_MCC4DUTYPARAM", GetParam().stored);
  const auto p = Fill();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.singleDuty(i), GetParam().single[i]) << i;
    EXPECT_EQ(p.mixedDuty(i), GetParam().mixed[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DutyTest,
    ::testing::Values(DutyCase{{1, 2, 3, 4}, {1, 2, 3, 4}, {0, 0, 0, 0}},
                      DutyCase{{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
                      DutyCase{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4}, {5, 6, 7, 8}},
                      // Shorter than a duty: as if missing.
                      DutyCase{{1, 2, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}}));

// A user medium supplies the duty when the device flags leave it open; percentages above 100
// are taken as 100.
TEST_F(ColorSetupTest, UserMediumDutyIsClampedPercent) {
  // There are two user media records, and only the one whose key matches the settings' mediaKey,
  // 262, supplies the duty.
  std::vector<std::uint8_t> media(2 * kMediaRecordSize);
  const MediaView other(media.data());
  other.set_key(263);
  const MediaView mine(media.data() + kMediaRecordSize);
  mine.set_key(262);
  const std::uint32_t single[] = {150, 50, 100, 0}, mixed[] = {101, 20, 0xFFFFFFFF, 40};
  for (int i = 0; i < 4; ++i) {
    mine.set_single_duty(i, single[i]);
    mine.set_mixed_duty(i, mixed[i]);
  }
  SetBinary("APUI_MEDIADATA", media);
  SetDword("APUI_MEDIADATACOUNT", 2);
  settings().set_mediaKey(262);
  const auto p = Fill();
  EXPECT_EQ(p.deviceFlags(), 0xC00u);
  // Percentages map to p·255/100, truncated: 50 gives 127, 20 gives 51 and 40 gives 102. The
  // values 150, 101 and 0xFFFFFFFF are clamped to 100 first, so they give 255.
  const std::uint8_t wantSingle[] = {255, 127, 255, 0}, wantMixed[] = {255, 51, 255, 102};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.singleDuty(i), wantSingle[i]) << i;
    EXPECT_EQ(p.mixedDuty(i), wantMixed[i]) << i;
  }
}

TEST_F(ColorSetupTest, StoredMediaCountBeyondTheStoredRecordsIsBounded) {
  std::vector<std::uint8_t> media(kMediaRecordSize);
  MediaView(media.data()).set_key(263);
  SetBinary("APUI_MEDIADATA", media);
  // The stored count names far more records than the single record stored. Only that record is
  // searched, its key does not match, so no media flags are set.
  SetDword("APUI_MEDIADATACOUNT", 19173962);
  settings().set_mediaKey(262);
  EXPECT_EQ(Fill().deviceFlags(), 0u);
}

struct MediaCodeCase {
  std::int16_t dpi;
  std::uint32_t code;
  std::uint32_t passed;  // to colour correction
  std::uint32_t kept;    // in the settings afterwards
};

class MediaCodeTest : public ColorSetupTest, public ::testing::WithParamInterface<MediaCodeCase> {};

TEST_P(MediaCodeTest, MediaCodeIsAdjusted) {
  const auto& c = GetParam();
  settings().set_dmYResolution(c.dpi);
  settings().set_mediaCode(c.code);
  EXPECT_EQ(Fill().mediaCode(), c.passed);
  EXPECT_EQ(settings().mediaCode(), c.kept);
}

// A code of 256 + n becomes 0x01020000 + n at 1200 dpi and 0x01010000 + n at 600 dpi, and that
// code is also written back to the settings. Codes 1001 and 5 are passed as 1 but stay unchanged
// in the settings. Code 2 passes through as it is.
INSTANTIATE_TEST_SUITE_P(Cases, MediaCodeTest,
                         ::testing::Values(MediaCodeCase{1200, 257, 0x1020001, 0x1020001},
                                           MediaCodeCase{600, 258, 0x1010002, 0x1010002},
                                           MediaCodeCase{600, 261, 0x1010005, 0x1010005},
                                           MediaCodeCase{600, 1001, 1, 1001},
                                           MediaCodeCase{600, 5, 1, 5},
                                           MediaCodeCase{600, 2, 2, 2}));

TEST_F(ColorSetupTest, MatchingOverrideChangesOnlyThePassedMode) {
  settings().set_matchingMode(0);
  settings().set_matchingOverride(5);
  // Overrides 5 and 9 have bit 0 set, so the passed mode becomes 2 and 1 while the stored
  // matchingMode stays 0.
  EXPECT_EQ(Fill().matchingMode(), 2u);
  settings().set_matchingOverride(9);
  EXPECT_EQ(Fill().matchingMode(), 1u);
  settings().set_matchingOverride(8);  // bit 0 clear: no override
  EXPECT_EQ(Fill().matchingMode(), 0u);
  EXPECT_EQ(settings().matchingMode(), 0u);
}

TEST_F(ColorSetupTest, ReceiptColoursBecomeTheReplacementList) {
  std::vector<std::uint8_t> table(20, 0x11);  // two whole entries and a stray tail
  SetBinary("APGD_RECEIPTCOL", table);
  settings().set_replaceMode(1);
  settings().set_skipMatching(0);
  const auto p = Fill();
  // Entries are 8 bytes long, so the 20 stored bytes give two entries. The list points at a copy
  // whose first 16 bytes match the table.
  EXPECT_EQ(p.replaceCount(), 2u);
  ASSERT_NE(p.replaceList(), nullptr);
  EXPECT_EQ(std::memcmp(p.replaceList(), table.data(), 16), 0);
  EXPECT_EQ(p.replaceMode(), 1u);
  // Vivid colour, sharpening, a mono tint or no matching turn replacement off.
  settings().set_vivid(1);
  EXPECT_EQ(Fill().replaceMode(), 0u);
  settings().set_vivid(0);
  settings().set_skipMatching(1);
  EXPECT_EQ(Fill().replaceMode(), 0u);
}

TEST_F(ColorSetupTest, HeadPositionsFollowTheLeftMarginShift) {
  SetBinary("APUI_REGPOSITION", {1, 2, 3, 4, 9, 9, 9, 9, 9, 9, 9, 9});
  // Kind 1 is calibrated for 2.7 mm; 3.7 mm at 600 dpi is 600 × 40 / 1000 = 24 dots more.
  settings().paper().set_left(37);
  record().paper().set_left(37);
  Fill();
  // Each expected position adds the 24-dot shift, the stored byte (1 to 4) and 30. The 9s after
  // the fourth byte do not affect these four positions.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(HeadPosition(i), 24u + 1 + i + 30) << i;
}

TEST_F(ColorSetupTest, UnreadableHeadShadingClearsItsBit) {
  settings().set_replaceMode(4);
  // Empty shading data clears the replaceMode bit in the settings themselves. With 20736 bytes the
  // bit stays set, and the record then holds a pointer to the data.
  SetBinary("APGD_HSDATA", {});
  Fill();
  EXPECT_EQ(settings().replaceMode(), 0u);
  settings().set_replaceMode(4);
  SetBinary("APGD_HSDATA", std::vector<std::uint8_t>(20736, 7));
  Fill();
  EXPECT_EQ(settings().replaceMode(), 4u);
  const std::uint8_t* shading = nullptr;
  // The pointer is copied out with memcpy because it sits at a byte offset inside the record.
  // Checking its last byte, 20735, shows the whole block can be reached.
  std::memcpy(&shading, setup_.params().data() + kHeadShadingOffset, sizeof shading);
  ASSERT_NE(shading, nullptr);
  EXPECT_EQ(shading[20735], 7);
}

}  // namespace
}  // namespace vtx52::command::testing
