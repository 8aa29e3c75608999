// Value reads: element forms, array and scalar forms, and entries that lie about their size.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "dif_fixture.h"
#include "vtx52/difm.h"

namespace vtx52::devinfo::test {
namespace {

// A mapped file holding the given value sections; released at the end of the test.
class Mapped {
 public:
  explicit Mapped(const FileParts& spec)
      : file_(BuildFile(spec)), h_(DifmMapper(kDifmAllSections & 0x03, "VTX52")) {}
  ~Mapped() {
    if (h_) DifmUnMapper(kDifmAllSections, h_);
  }
  DifmHandle get() const { return h_; }

 private:
  DifFile file_;
  DifmHandle h_;
};

FileParts Values(const std::map<std::uint32_t, Buffer>& low,
                 const std::map<std::uint32_t, Buffer>& high) {
  FileParts s;
  s.sections[0] = Table(1000, low);
  s.sections[1] = Table(2000, high);
  return s;
}

Buffer Pairs(std::initializer_list<std::uint32_t> v) {
  return ValueBlock(static_cast<std::uint32_t>(v.size() / 2), 8, Words(v));
}

TEST(DifmValues, ScalarsArraysAndPacking) {
  Mapped m(Values({{1004, ValueBlock(1, 4, Words({999}))},
                   {1006, Pairs({600, 600, 1200, 1200})},
                   {1009, ValueBlock(2, 4, Words({1200, 4000}))},
                   {1011, ValueBlock(1, 4, Words({240}))}},
                  {{2030, ValueBlock(1, 4, Words({257}))}}));
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(DifmGetCopiesInf(m.get()), 999u);
  EXPECT_EQ(DifmGetEnumResolutionsInf(m.get(), nullptr), 2u);
  std::array<std::uint32_t, 4> pairs{};
  EXPECT_EQ(DifmGetEnumResolutionsInf(m.get(), pairs.data()), 2u);
  EXPECT_EQ(pairs, (std::array<std::uint32_t, 4>{600, 600, 1200, 1200}));
  EXPECT_EQ(DifmGetDeviceCapsMaxExtentInf(m.get()), 1200u + (4000u << 16));
  // A one-value extent has no second value to pack.
  EXPECT_EQ(DifmGetDeviceCapsMinExtentInf(m.get()), 0u);
  // Absent identifiers and identifiers outside every range.
  EXPECT_EQ(DifmGetDuplexInf(m.get()), 0u);
  std::uint32_t v = 0;
  EXPECT_EQ(DifmLoadRegData(m.get(), 999, &v, 4), 0u);
  EXPECT_EQ(DifmLoadRegData(m.get(), 9000, &v, 4), 0u);
}

TEST(DifmValues, EmptyEntryCountsAsAbsent) {
  Mapped m(Values({{1004, ValueBlock(0, 4, {})}}, {{2030, ValueBlock(1, 4, Words({1}))}}));
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(DifmGetCopiesInf(m.get()), 0u);
}

// Element forms never write more than the caller's buffer and never read past the entry.
TEST(DifmValues, ElementReadsAreBoundedByBothSides) {
  Mapped m(Values({{1006, Pairs({600, 600, 1200, 1200})}},
                  {{2030, ValueBlock(1, 8, Words({262, 0xAAAAAAAA}))}}));
  ASSERT_NE(m.get(), nullptr);
  std::array<std::uint32_t, 3> dest;
  dest.fill(0xCDCDCDCD);
  // An 8-byte element read into a 4-byte buffer: 4 bytes copied, the next word untouched.
  EXPECT_EQ(DifmLoadDefValues(m.get(), 2030, dest.data(), 4), 4u);
  EXPECT_EQ(dest[0], 262u);
  EXPECT_EQ(dest[1], 0xCDCDCDCDu);
  // destSize bytes are zeroed first, then the element is copied.
  dest.fill(0xCDCDCDCD);
  EXPECT_EQ(DifmLoadValues(m.get(), 1006, 1, dest.data(), 12), 8u);
  EXPECT_EQ(dest, (std::array<std::uint32_t, 3>{1200, 1200, 0}));
  EXPECT_EQ(DifmLoadValues(m.get(), 1006, 2, dest.data(), 12), 0u);
  EXPECT_EQ(DifmLoadValues(m.get(), 1006, 0xFFFFFFFF, dest.data(), 12), 0u);
}

TEST(DifmValues, ArraysOfTheWrongElementSizeAnswerZero) {
  // Resolutions stored as 12-byte elements would overrun a buffer sized for pairs.
  Mapped m(
      Values({{1006, ValueBlock(2, 12, Buffer(24, 1))}, {1004, ValueBlock(1, 2, Buffer(2, 1))}},
             {{2030, ValueBlock(1, 4, Words({1}))}}));
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(DifmGetEnumResolutionsInf(m.get(), nullptr), 0u);
  EXPECT_EQ(DifmGetCopiesInf(m.get()), 0u);
}

// Entries whose directory, header or payload does not lie inside the section answer 0.
TEST(DifmValues, LyingEntriesAnswerZero) {
  const struct {
    const char* what;
    std::function<Buffer()> section;
  } cases[] = {
      {"offset far past the end",
       [] {
         Buffer s = Table(1000, {{1004, ValueBlock(1, 4, Words({5}))}});
         StoreLe32(s.data() + 4 * 12 + 8, 0xFFFFFF00);
         return s;
       }},
      {"count x size past the end",
       [] {
         return Table(1000, {{1004, ValueBlock(3, 4, Words({5}))}});
       }},
      {"count x size wrapping in 32 bits",
       [] {
         return Table(1000, {{1004, ValueBlock(0x40000000, 4, Words({5}))}});
       }},
      {"block header cut by the end",
       [] {
         Buffer s = Table(1000, {{1004, ValueBlock(1, 4, Words({5}))}});
         s.resize(s.size() - 10);
         return s;
       }},
      {"id past the directory, its would-be entry inside the data",
       [] {
         // Entry 4 would lie in the padding, naming the block of 1000 as its data.
         return Cat(Table(1000, {{1000, ValueBlock(1, 4, Words({5}))}}, 1),
                    Words({0, 0, 0, 0, 24}));
       }},
      {"directory shorter than the id",
       [] {
         Buffer s = Table(1000, {{1000, ValueBlock(1, 4, Words({5}))}}, 1);
         return s;  // entry 4 would lie inside the block data, then past the end
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileParts spec;
    spec.sections[0] = c.section();
    spec.sections[1] = Table(2000, {{2030, ValueBlock(1, 4, Words({1}))}});
    Mapped m(spec);
    ASSERT_NE(m.get(), nullptr);
    std::uint32_t v = 0xCDCDCDCD;
    EXPECT_EQ(DifmGetCopiesInf(m.get()), 0u);
    EXPECT_EQ(DifmLoadValues(m.get(), 1004, 0, &v, 4), 0u);
  }
}

TEST(DifmValues, FileDependenciesCountOrCopy) {
  Mapped m(
      Values({{1007, ValueBlock(2, 4, Words({1, 2}))}}, {{2030, ValueBlock(1, 4, Words({1}))}}));
  ASSERT_NE(m.get(), nullptr);
  std::array<std::uint32_t, 2> dest{};
  EXPECT_EQ(DifmGetFileDependenciesInf(m.get(), nullptr), 2u);
  EXPECT_EQ(DifmGetFileDependenciesInf(m.get(), dest.data()), 0u);
  EXPECT_EQ(dest, (std::array<std::uint32_t, 2>{1, 2}));
}

}  // namespace
}  // namespace vtx52::devinfo::test
