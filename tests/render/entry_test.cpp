// Driver entry, the driver information query and the escapes.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "driver_fixture.h"

namespace vtx52::render::testing {
namespace {

using engine::DRVENABLEDATA;

// The driver must report 0x20000 as its version and fill all 26 slots of its hook table; the next
// test shows 0x1FFFF is refused, so 0x20000 is the lowest engine version accepted.
TEST(DriverEntry, ReportsVersionAndTheWholeHookTable) {
  DRVENABLEDATA data;
  ASSERT_EQ(DrvEnableDriver(0x20000, sizeof data, &data), 1);
  EXPECT_EQ(data.iDriverVersion, 0x20000u);
  ASSERT_EQ(data.c, 26u);
  // A set makes the comparison independent of slot order and also catches a repeated index, since
  // a duplicate would leave fewer than 26 entries and the sets would differ.
  std::set<std::uint32_t> indexes;
  for (std::uint32_t i = 0; i < data.c; ++i) {
    indexes.insert(data.pdrvfn[i].iFunc);
    // Each slot must carry a non-null function, so an index listed without a hook still fails
    // here.
    EXPECT_NE(data.pdrvfn[i].pfn, nullptr);
  }
  const std::set<std::uint32_t> expected = {0, 1,  2,  3,  4,  35, 34, 33, 32, 19, 31, 14, 23,
                                            7, 18, 20, 69, 13, 12, 15, 16, 24, 25, 8,  57, 58};
  EXPECT_EQ(indexes, expected);
}

// Each call breaks one precondition and must return 0: an engine version one below 0x20000, a
// record size of 15 bytes, and a null output record.
TEST(DriverEntry, RefusesOldEnginesAndShortRecords) {
  DRVENABLEDATA data;
  EXPECT_EQ(DrvEnableDriver(0x1FFFF, sizeof data, &data), 0);
  EXPECT_EQ(DrvEnableDriver(0x20000, 15, &data), 0);
  EXPECT_EQ(DrvEnableDriver(0x20000, sizeof data, nullptr), 0);
}

TEST(DriverEntry, QueryDriverInfo) {
  std::uint8_t buffer[4] = {};
  std::uint32_t needed = 0;
  // Asking for info 1 with a 2-byte buffer fails but still reports the 4 bytes needed and sets
  // ERROR_INSUFFICIENT_BUFFER, so a caller can size the buffer and ask again.
  EXPECT_EQ(DrvQueryDriverInfo(1, buffer, 2, &needed), 0);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(engine::EngGetLastError(), engine::ERROR_INSUFFICIENT_BUFFER);
  // A null buffer fails even when the stated size is big enough.
  EXPECT_EQ(DrvQueryDriverInfo(1, nullptr, 4, &needed), 0);
  ASSERT_EQ(DrvQueryDriverInfo(1, buffer, 4, &needed), 1);
  // With 4 bytes the answer for info 1 is the little-endian word 1.
  EXPECT_EQ(LoadLe32(buffer), 1u);
  // Any index other than 1 is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(DrvQueryDriverInfo(2, buffer, 4, &needed), 0);
  EXPECT_EQ(engine::EngGetLastError(), engine::ERROR_INVALID_PARAMETER);
}

using EscapeTest = DriverTest;

TEST_F(EscapeTest, QuerySupportNamesOnlyTheSupportedEscapes) {
  ASSERT_TRUE(Enable());
  struct Case {
    std::uint32_t asked;
    std::uint32_t in_size;
    std::uint32_t expected;
  };
  // Escape 8 asks whether the escape named by the 4-byte input is supported: 1, 8 and 17 answer 1,
  // while 19 and 2 answer 0, and an input of 3 bytes answers 0 even for escape 8.
  for (const Case c : {Case{1, 4, 1}, Case{8, 4, 1}, Case{17, 4, 1}, Case{19, 4, 0}, Case{2, 4, 0},
                       Case{8, 3, 0}}) {
    std::uint8_t in[4];
    StoreLe32(in, c.asked);
    EXPECT_EQ(DrvEscape(so, 8, c.in_size, in, 0, nullptr), c.expected) << c.asked;
  }
  // A null input with a stated size of 4 answers 0.
  EXPECT_EQ(DrvEscape(so, 8, 4, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(DrvEscape(so, 5, 0, nullptr, 0, nullptr), 0u);
  // DrvDrawEscape answers 0xFFFFFFFF for escape 1, and DrvDitherColor hands colour 0x123456 back
  // to the engine with DCR_HALFTONE.
  EXPECT_EQ(DrvDrawEscape(so, 1, nullptr, nullptr, 0, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(DrvDitherColor(pdev, 0, 0x123456, nullptr), engine::DCR_HALFTONE);
}

// Escape 19: [?, kind, length] then the data.
std::vector<std::uint8_t> PassThrough(std::uint32_t kind, std::uint32_t length, std::size_t data,
                                      std::uint8_t fill) {
  // The 12-byte head is three little-endian words, followed by `data` bytes of `fill`; length is
  // set apart from data so a case can claim more bytes than it supplies.
  std::vector<std::uint8_t> in(12 + data, fill);
  StoreLe32(in.data(), 0);
  StoreLe32(in.data() + 4, kind);
  StoreLe32(in.data() + 8, length);
  return in;
}

TEST_F(EscapeTest, PassThroughKeepsTheLastGoodCopy) {
  ASSERT_TRUE(Enable());
  // 1028 bytes is the largest length kept: the refused cases below show 1029 is turned away.
  auto first = PassThrough(1, 1028, 1028, 0xAB);
  ASSERT_EQ(DrvEscape(so, 19, static_cast<std::uint32_t>(first.size()), first.data(), 0, nullptr),
            1u);
  EXPECT_EQ(Record().escapeLength(), 1028u);
  const auto* kept = static_cast<const std::uint8_t*>(Record().escapeData());
  // Checking both the first and the last of the 1028 bytes shows the whole payload was copied, not
  // a prefix.
  EXPECT_EQ(kept[0], 0xAB);
  EXPECT_EQ(kept[1027], 0xAB);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    std::uint32_t in_size;
  };
  // Each refused input must leave the kept copy untouched: a length over 1028, a length of 0, a
  // kind other than 1, a length larger than the bytes after the head, and an input size of 11 that
  // cannot hold the 12-byte head.
  const Case refused[] = {
      {"length 1029", PassThrough(1, 1029, 1029, 0xCD), 12 + 1029},
      {"length 0", PassThrough(1, 0, 4, 0xCD), 16},
      {"kind 2", PassThrough(2, 4, 4, 0xCD), 16},
      {"length past the input", PassThrough(1, 1028, 4, 0xCD), 16},
      {"head cut short", PassThrough(1, 4, 0, 0xCD), 11},
  };
  for (const auto& c : refused) {
    auto in = c.in;
    EXPECT_EQ(DrvEscape(so, 19, c.in_size, in.data(), 0, nullptr), 0u) << c.what;
    EXPECT_EQ(Record().escapeLength(), 1028u) << c.what;
    EXPECT_EQ(static_cast<const std::uint8_t*>(Record().escapeData())[0], 0xAB) << c.what;
  }
  auto second = PassThrough(1, 3, 3, 0x11);
  // A later good escape replaces the copy: the size 15 is the 12-byte head plus the 3 data bytes.
  ASSERT_EQ(DrvEscape(so, 19, 15, second.data(), 0, nullptr), 1u);
  EXPECT_EQ(Record().escapeLength(), 3u);
}

}  // namespace
}  // namespace vtx52::render::testing
