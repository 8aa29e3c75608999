#include "vtx52/bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace vtx52 {
namespace {

TEST(ByteReader, NeverReadsPastTheEnd) {
  const std::array<std::uint8_t, 5> data{1, 2, 3, 4, 5};
  ByteReader r(data);
  EXPECT_EQ(r.Le32(), 0x04030201u);
  EXPECT_EQ(r.Le16(), std::nullopt);  // one byte left
  EXPECT_EQ(r.position(), 4u);        // a failed read does not move
  EXPECT_EQ(r.U8(), 5);
  EXPECT_EQ(r.U8(), std::nullopt);
  EXPECT_FALSE(r.Seek(6));
  EXPECT_FALSE(r.Skip(1));
  ASSERT_TRUE(r.Seek(1));
  EXPECT_EQ(r.Be16(), 0x0203);
  EXPECT_FALSE(r.Take(3).has_value());
}

TEST(ByteWriter, StopsWritingWhenFullAndReportsTheSizeNeeded) {
  std::array<std::uint8_t, 6> buf{};
  buf.fill(0xEE);
  ByteWriter w(buf);
  w.Be16(0x1234);
  w.Le16(0x1234);
  w.Be32(0xAABBCCDD);  // does not fit
  w.U8(7);             // would fit, but the writer has already overflowed the caller's capacity
  EXPECT_TRUE(w.overflowed());
  EXPECT_EQ(w.needed(), 9u);
  EXPECT_EQ(w.size(), 4u);
  EXPECT_EQ(buf[0], 0x12);
  EXPECT_EQ(buf[1], 0x34);
  EXPECT_EQ(buf[2], 0x34);
  EXPECT_EQ(buf[3], 0x12);
}

TEST(RecordView, ReadsAndWritesLittleEndianFields) {
  std::array<std::uint8_t, 8> rec{};
  RecordView<8> v(rec.data());
  v.set_i32(0, -2);
  v.set_u16(4, 0xBEEF);
  EXPECT_EQ(rec[0], 0xFE);
  EXPECT_EQ(rec[3], 0xFF);
  EXPECT_EQ(v.i32(0), -2);
  EXPECT_EQ(v.u8(4), 0xEF);
  EXPECT_EQ(v.u16(4), 0xBEEF);
}

}  // namespace
}  // namespace vtx52
