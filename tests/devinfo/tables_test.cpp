// Paper, media and text tables, and the C++ views over them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "dif_fixture.h"
#include "vtx52/devinfo.h"
#include "vtx52/records.h"

namespace vtx52::devinfo::test {
namespace {

// The paper section holds four records in file order 257, 258, 259, 256; 258 is given the numbers
// 1000, 1000 and four zeros, and 259 has a 40-character name. Record 4711 is two words followed by
// five bytes with no final terminator, and the media section has three slots whose middle one is
// empty.
FileParts Tables() {
  FileParts s;
  s.sections[2] = PaperSection({{257, "Label 4 x 6 in"},
                                {258, "Borderless", 1000, 1000, 0, 0, 0, 0},
                                {259, std::string(40, 'W')},
                                {256, "User-Defined Size"}});
  s.sections[3] = Table(4000, {{4003, MessageBlock("Save \"%s\"?", "Favourites", 0x10, 0x4, 40)},
                               {4710, StringBlock("Default Settings")},
                               {4711, Cat(Words({1, 5}), Buffer{'A', 0, 'B', 0, 'C'})}});
  s.sections[4] = Table(6000, {{6017, TemplateBlock({0x1B, 'p', 40, 0})}});
  s.sections[6] = MediaSection(
      {MediaRecord(1, "Matte", 1), MediaRecord(0, "", 0), MediaRecord(3, "Glossy", 2)});
  return s;
}

// file_ is declared before h_, so the file exists before DifmMapper runs in the constructor; the
// destructor unmaps h_ even when it is null, and each test asserts h_ first.
class TablesTest : public ::testing::Test {
 protected:
  TablesTest() : file_(BuildFile(Tables())), h_(DifmMapper(kDifmAllSections, "VTX52")) {}
  ~TablesTest() override { DifmUnMapper(kDifmAllSections, h_); }
  DifFile file_;
  DifmHandle h_;
};

TEST_F(TablesTest, PaperInfoByKeySetsBorderlessAndPrintableSizes) {
  ASSERT_NE(h_, nullptr);
  std::array<std::uint8_t, 224> rec{};
  // Given a key, DifmGetPaperInfo fills one 224-byte record and returns the paper count, 4, not a
  // found flag; PaperView reads rec in place, so p shows whatever the last call wrote.
  EXPECT_EQ(DifmGetPaperInfo(h_, rec.data(), 258), 4u);
  const PaperView p(rec.data());
  EXPECT_EQ(p.key(), 258u);
  EXPECT_EQ(p.borderless(), 1u);
  EXPECT_EQ(p.printable_width(), 1000u);

  EXPECT_EQ(DifmGetPaperInfo(h_, rec.data(), 257), 4u);
  EXPECT_EQ(p.borderless(), 0u);
  // For paper 257 the printable width is expected to be 54 less than 1000, and the printable
  // length 30 less than 1500.
  EXPECT_EQ(p.printable_width(), 1000u - 54);
  EXPECT_EQ(p.printable_length(), 1500u - 30);

  // An unknown key leaves the last record examined, unchanged.
  EXPECT_EQ(DifmGetPaperInfo(h_, rec.data(), 999), 4u);
  // The return value is still the count 4; the record holds the last paper, 256, whose printable
  // width is 0.
  EXPECT_EQ(p.key(), 256u);
  EXPECT_EQ(p.printable_width(), 0u);
}

TEST_F(TablesTest, PaperListForms) {
  ASSERT_NE(h_, nullptr);
  EXPECT_EQ(DifmGetPaperCnt(h_), 4u);
  std::vector<std::uint8_t> all(4 * 224);
  // Key 0 copies all four records back to back in 224-byte strides, so the record at offset 224 is
  // paper 258's.
  EXPECT_EQ(DifmGetPaperInfo(h_, all.data(), 0), 4u);
  EXPECT_EQ(PaperView(all.data() + 224).borderless(), 1u);

  std::array<std::uint16_t, 4> keys{};
  EXPECT_EQ(DifmGetPapersInf(h_, keys.data()), 4u);
  EXPECT_EQ(keys, (std::array<std::uint16_t, 4>{257, 258, 259, 256}));

  std::array<std::uint32_t, 8> sizes{};
  // Two 32-bit values per paper are written, so entries 2 and 3 are the 1000 and 1000 of the
  // second paper, 258.
  EXPECT_EQ(DifmGetPaperSizeInf(h_, sizes.data()), 4u);
  EXPECT_EQ(sizes[2], 1000u);
  EXPECT_EQ(sizes[3], 1000u);

  EXPECT_EQ(DifmGetPaperIndex(h_, 257), 0u);
  EXPECT_EQ(DifmGetPaperIndex(h_, 0x10000 + 259), 2u);  // compared as 16 bits
  // An unknown key answers 0, the same as the first paper's index, so the result alone cannot show
  // that the key was found.
  EXPECT_EQ(DifmGetPaperIndex(h_, 999), 0u);
}

TEST_F(TablesTest, PaperNamesAreTerminatedInTheirSlots) {
  ASSERT_NE(h_, nullptr);
  // Each name slot is 128 bytes, that is 64 UTF-16 units; the 40-character name is cut to 32
  // characters, so byte 64 of its slot is a terminator, and byte 127 is also 0.
  std::vector<std::uint8_t> names(4 * 128, 0xEE);  // whatever the caller's buffer held
  EXPECT_EQ(DifmGetPaperNamesInf(h_, names.data()), 4u);
  EXPECT_EQ(Utf16LeToUtf8({names.data(), 128}), "Label 4 x 6 in");
  EXPECT_EQ(Utf16LeToUtf8({names.data() + 256, 128}), std::string(32, 'W'));
  EXPECT_EQ(names[256 + 64], 0);
  EXPECT_EQ(names[256 + 127], 0);
}

TEST_F(TablesTest, MediaWithAFreeSlotStayPositional) {
  ASSERT_NE(h_, nullptr);
  // The count covers only the two live records, while the slot count includes the free slot; a
  // null destination copies nothing and returns 0.
  EXPECT_EQ(DifmGetMediaDataCnt(h_), 2u);
  EXPECT_EQ(DifmGetMediaSlotCnt(h_), 3u);
  EXPECT_EQ(DifmGetMediaData(h_, nullptr), 0u);
  std::vector<std::uint8_t> dest(3 * 180, 0xEE);
  // Records are copied to their slot positions in 180-byte strides, so the third slot's record
  // starts at offset 360.
  EXPECT_EQ(DifmGetMediaData(h_, dest.data()), 2u);
  EXPECT_EQ(LoadLe32(dest.data()), 1u);
  EXPECT_EQ(dest[180], 0xEE);  // the free slot's place is left alone
  EXPECT_EQ(LoadLe32(dest.data() + 360), 3u);
}

TEST_F(TablesTest, StringAndMessageLengths) {
  ASSERT_NE(h_, nullptr);
  std::uint32_t n = 99;
  EXPECT_EQ(DifmGetRealDataStr(h_, 4710, nullptr, &n), 1);
  // 34 bytes fit 16 two-byte characters plus a two-byte terminator.
  EXPECT_EQ(n, 34u);
  // A message's payload is both texts and two codes: the length says so, so a buffer sized
  // from it holds the copy.
  EXPECT_EQ(DifmGetRealDataStr(h_, 4003, nullptr, &n), 1);
  EXPECT_EQ(n, 2u * 40 + 8);
  std::vector<std::uint8_t> buf(n + 2, 0xEE);
  EXPECT_EQ(DifmGetRealDataStr(h_, 4003, buf.data(), &n), 1);
  // The byte just past the reported length keeps 0xEE, showing that the copy stays within n bytes.
  EXPECT_EQ(buf[n], 0xEE);
  // Missing identifiers report length 0.
  n = 99;
  EXPECT_EQ(DifmGetRealDataStr(h_, 4712, nullptr, &n), 0);
  EXPECT_EQ(n, 0u);
}

TEST_F(TablesTest, MessageStyleAndSeparateCodes) {
  ASSERT_NE(h_, nullptr);
  std::uint32_t tn = 0, cn = 0;
  std::uint16_t style = 0, first = 0, second = 0;
  // With null buffers, only the two lengths and the style are written.
  EXPECT_EQ(DifmGetRealDataMsg(h_, 4003, nullptr, &tn, nullptr, &cn, &style), 1);
  EXPECT_EQ(tn, 40u);
  std::vector<std::uint8_t> text(tn + 2, 0), caption(cn + 2, 0);
  EXPECT_EQ(DifmGetRealDataMsg(h_, 4003, text.data(), &tn, caption.data(), &cn, &style), 1);
  // The style is the two codes combined, 0x10 | 0x4; DifmGetRealDataSM below returns them
  // separately, with first and second in the reverse of MessageBlock's argument order.
  EXPECT_EQ(style, 0x14);
  EXPECT_EQ(Utf16LeToUtf8(caption), "Favourites");
  EXPECT_EQ(DifmGetRealDataSM(h_, 4003, text.data(), &tn, caption.data(), &cn, &first, &second), 1);
  EXPECT_EQ(first, 0x4);
  EXPECT_EQ(second, 0x10);
  // A string is not a message.
  tn = cn = 9;
  // Asking for a string identifier as a message returns 0 and zeroes both lengths.
  EXPECT_EQ(DifmGetRealDataMsg(h_, 4710, nullptr, &tn, nullptr, &cn, &style), 0);
  EXPECT_EQ(tn, 0u);
  EXPECT_EQ(cn, 0u);
}

TEST_F(TablesTest, CxxViews) {
  ASSERT_NE(h_, nullptr);
  const DeviceInfo info = DeviceInfo::Borrow(h_);
  EXPECT_EQ(info.Text(4710), "Default Settings");
  // An unterminated odd-length text ends at the record's end.
  EXPECT_EQ(info.Text(4711), "AB");
  const auto m = info.Message(4003);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "Save \"%s\"?");
  EXPECT_EQ(m->style(), 0x14);
  EXPECT_FALSE(info.Message(4710));
  const auto t = info.Template(6017);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 4u);
  EXPECT_FALSE(info.Template(6018));
  // Papers lists all four records, Media only the two live media records, and MediaSlots all three
  // slots.
  EXPECT_EQ(info.Papers().size(), 4u);
  EXPECT_EQ(info.Media().size(), 2u);
  EXPECT_EQ(info.MediaSlots().size(), 3u);
}

// Sections that were not selected (or not read) answer 0, with no message.
TEST(DifmTables, MissingSectionsAnswerZero) {
  FileParts spec = Tables();
  spec.sections[1] = Table(2000, {{2030, ValueBlock(1, 4, Words({257}))}});
  DifFile file(BuildFile(spec));
  // Only 0x02 is mapped, so the paper, string, template and media sections are never read, while
  // 2030 in the mapped section still reads 257.
  DifmHandle h = DifmMapper(0x02, "VTX52");
  ASSERT_NE(h, nullptr);
  std::array<std::uint8_t, 224> rec{};
  std::uint32_t n = 9;
  EXPECT_EQ(DifmGetPaperCnt(h), 0u);
  EXPECT_EQ(DifmGetPaperInfo(h, rec.data(), 0), 0u);
  EXPECT_EQ(DifmGetPaperIndex(h, 258), 0u);
  EXPECT_EQ(DifmGetMediaDataCnt(h), 0u);
  EXPECT_EQ(DifmGetRealDataStr(h, 4710, nullptr, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(DeviceInfo::Borrow(h).Template(6017));
  EXPECT_EQ(DeviceInfo::Borrow(h).Scalar(2030), 257u);
  DifmUnMapper(kDifmAllSections, h);
}

// Table sections whose counts, lengths or offsets lie answer 0 and read nothing outside.
TEST(DifmTables, LyingCountsLengthsAndOffsets) {
  FileParts spec = Tables();
  // Offset 0 of the paper section holds its count; offsets 8 and 12 of the media section hold the
  // slot 1 and slot 2 offsets, as the comments on these lines say.
  StoreLe32(spec.sections[2].data(), 0x01000000);      // paper count far beyond the section
  StoreLe32(spec.sections[6].data() + 8, 0xFFFFFF00);  // media slot 1 offset outside
  StoreLe32(spec.sections[6].data() + 12,
            static_cast<std::uint32_t>(spec.sections[6].size() - 100));  // slot 2 runs past the end
  Buffer message = MessageBlock("a", "b", 0, 0, 40);
  StoreLe32(message.data() + 4, 400);  // texts longer than the block
  Buffer string = StringBlock("Default Settings");
  StoreLe32(string.data() + 4, 0xFFFFFFF0);
  Buffer templ = TemplateBlock({0x1B, 'p', 40, 0});
  StoreLe32(templ.data(), 1000);
  spec.sections[3] = Table(4000, {{4003, message}, {4710, string}});
  spec.sections[4] = Table(6000, {{6017, templ}});
  DifFile file(BuildFile(spec));
  // Mapping still succeeds despite the bad contents, so the checks are expected at each read; only
  // media slot 0 stays valid, which gives a count of 1.
  DifmHandle h = DifmMapper(kDifmAllSections, "VTX52");
  ASSERT_NE(h, nullptr);

  std::array<std::uint8_t, 224> rec{};
  EXPECT_EQ(DifmGetPaperCnt(h), 0u);
  EXPECT_EQ(DifmGetPaperInfo(h, rec.data(), 257), 0u);
  EXPECT_EQ(DifmGetMediaDataCnt(h), 1u);
  std::vector<std::uint8_t> media(3 * 180, 0);
  EXPECT_EQ(DifmGetMediaData(h, media.data()), 1u);
  std::uint32_t n = 9, m = 9;
  std::uint16_t style = 0;
  EXPECT_EQ(DifmGetRealDataStr(h, 4710, nullptr, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(DifmGetRealDataMsg(h, 4003, nullptr, &n, nullptr, &m, &style), 0);
  EXPECT_EQ(n + m, 0u);
  const DeviceInfo info = DeviceInfo::Borrow(h);
  EXPECT_FALSE(info.Template(6017));
  EXPECT_FALSE(info.Text(4710));
  DifmUnMapper(kDifmAllSections, h);
}

}  // namespace
}  // namespace vtx52::devinfo::test
