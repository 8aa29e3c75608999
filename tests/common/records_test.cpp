#include "vtx52/records.h"

#include <gtest/gtest.h>

#include <array>

#include "vtx52/device_record.h"
#include "vtx52/page_setup.h"

namespace vtx52 {
namespace {

TEST(DevmodeView, FieldsLandAtTheirRecordOffsets) {
  std::array<std::uint8_t, kDevmodeSize> rec{};
  DevmodeView dm(rec.data());
  dm.set_dmDriverExtra(1164);
  dm.set_mediaKey(0x01020304);
  dm.set_planeCount(4);
  dm.paper().set_kind(8);
  EXPECT_EQ(rec[70], 0x8C);
  EXPECT_EQ(rec[71], 0x04);
  EXPECT_EQ(rec[1356], 0x04);
  EXPECT_EQ(rec[1359], 0x01);
  EXPECT_EQ(rec[488], 4);
  EXPECT_EQ(rec[256 + 140], 8);
}

TEST(DevmodeView, SignatureNeedsDriverExtraAndTheExactUnits) {
  std::array<std::uint8_t, kDevmodeSize> rec{};
  DevmodeView dm(rec.data());
  dm.WriteSignature();
  EXPECT_FALSE(dm.HasSignature());  // dmDriverExtra still 0
  dm.set_dmDriverExtra(1164);
  EXPECT_TRUE(dm.HasSignature());
  rec[230] = 'X';  // the zero unit after the name is part of the signature
  EXPECT_FALSE(dm.HasSignature());
}

TEST(DevmodeView, TextFieldsAreBoundedByTheirWidth) {
  std::array<std::uint8_t, kDevmodeSize> rec{};
  DevmodeView dm(rec.data());
  for (std::size_t i = 0; i < rec.size(); ++i) rec[i] = (i % 2 == 0) ? 'A' : 0;  // no terminator
  EXPECT_EQ(dm.dmFormName().size(), 32u);
  EXPECT_FALSE(dm.set_dmFormName(std::string(40, 'x')));
  EXPECT_EQ(dm.dmFormName(), std::string(31, 'x'));
  EXPECT_EQ(rec[102 + 62], 0);
}

// The named bits make up the fields the driver's records have always declared.
static_assert(DevmodeView::kDmFieldsDefault == 0x800D0F);

TEST(DeviceRecordView, CarriesTheSettingsAndAddressesAtTheirOffsets) {
  std::vector<std::uint8_t> rec(kDeviceRecordSize);
  const DeviceRecordView view(rec.data());
  int probe = 0;
  view.set_pixels(&probe);
  view.devmode().set_planeCount(1);
  EXPECT_EQ(view.pixels(), &probe);
  EXPECT_EQ(rec[344 + 488], 1);
  const auto address = reinterpret_cast<std::uintptr_t>(&probe);
  EXPECT_EQ(LoadLe32(rec.data() + 56), static_cast<std::uint32_t>(address));
  EXPECT_EQ(LoadLe32(rec.data() + 60), static_cast<std::uint32_t>(std::uint64_t{address} >> 32));
}

TEST(PageSetupView, TwoByteFieldsAreBigEndianButTheFormNumber) {
  std::array<std::uint8_t, kPageSetupSize> block{};
  const PageSetupView setup(block.data());
  setup.set_lineBytes(0x0102);
  setup.set_formNumber(0x0304);
  setup.set_yResolution(1200);
  setup.set_flags(PageSetupView::kFlagBlackOnly);
  EXPECT_EQ(block[18], 0x01);
  EXPECT_EQ(block[19], 0x02);
  EXPECT_EQ(block[28], 0x04);  // little-endian, as forms number their pages
  EXPECT_EQ(block[29], 0x03);
  EXPECT_EQ(LoadBe16(block.data() + 32), 1200);
  EXPECT_EQ(block[21], 0x08);

  // A kept copy reads the same fields; a short block reads as zeros past its end.
  const PageSetupBlock copy(Bytes(block).first(20));
  EXPECT_EQ(copy.lineBytes(), 0x0102);
  EXPECT_EQ(copy.formNumber(), 0);
}

}  // namespace
}  // namespace vtx52
