#include "vtx52/records.h"

#include <gtest/gtest.h>

#include <array>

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

}  // namespace
}  // namespace vtx52
