// Store helpers: values read whole and bounded, list order, and the driver's files.
#include "settings_fixture.h"

namespace vtx52::settings {
namespace {

using platform::DataType;
using testing::SettingsTest;

class StoreTest : public SettingsTest {};

// A value that is missing, or of any length other than four bytes, reads as 0. ReadPrinterDwordIf
// returns nothing for the two-byte value, where ReadPrinterDword turns it into 0.
TEST_F(StoreTest, DwordIsZeroUnlessExactlyFourBytesAreStored) {
  EXPECT_EQ(ReadPrinterDword(*printer_, names::kScaling), 0u);
  ASSERT_TRUE(printer_->SetDword(names::kScaling, 0x12345678));
  EXPECT_EQ(ReadPrinterDword(*printer_, names::kScaling), 0x12345678u);
  const std::vector<std::uint8_t> two = {1, 2};
  ASSERT_TRUE(printer_->SetData(names::kRegPosition, DataType::kBinary, two));
  EXPECT_FALSE(ReadPrinterDwordIf(*printer_, names::kRegPosition));
  EXPECT_EQ(ReadPrinterDword(*printer_, names::kRegPosition), 0u);
}

// The stored count is honoured only up to the records actually stored: 5 or 19173962 still yield
// 4, and 0 yields a present but empty list. With no count stored, the list is absent. Writing an
// empty list fails.
TEST_F(StoreTest, PaperListIsBoundedByTheBytesStored) {
  EXPECT_FALSE(ReadPaperList(*printer_));
  StorePapers();
  ASSERT_EQ(ReadPaperList(*printer_)->size(), 4u);
  struct Case {
    std::uint32_t count;
    std::size_t want;
  } cases[] = {{2, 2}, {4, 4}, {5, 4}, {19173962, 4}, {0, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(printer_->SetDword(names::kPaperNum, c.count));
    auto papers = ReadPaperList(*printer_);
    ASSERT_TRUE(papers);
    EXPECT_EQ(papers->size(), c.want) << c.count;
  }
  ASSERT_TRUE(printer_->DeleteData(names::kPaperNum));
  EXPECT_FALSE(ReadPaperList(*printer_));
  EXPECT_FALSE(WritePaperList(*printer_, {}));
}

// Keys 0 and 9 are not stored, so FindStoredPaper returns nothing. StoredPaperIndex, however,
// falls back to index 0 for key 9, the same index as key 1.
TEST_F(StoreTest, FindsStoredPapersByKey) {
  StorePapers();
  auto paper = FindStoredPaper(*printer_, 3);
  ASSERT_TRUE(paper);
  EXPECT_EQ(*paper, fixture_.papers[2]);
  EXPECT_FALSE(FindStoredPaper(*printer_, 0));
  EXPECT_FALSE(FindStoredPaper(*printer_, 9));
  EXPECT_EQ(StoredPaperIndex(*printer_, 1), 0u);
  EXPECT_EQ(StoredPaperIndex(*printer_, 256), 3u);
  EXPECT_EQ(StoredPaperIndex(*printer_, 0x10000 | 256), 3u);  // only the low 16 bits count
  EXPECT_EQ(StoredPaperIndex(*printer_, 9), 0u);
}

TEST_F(StoreTest, MediaListRoundTripsAndIndexes) {
  EXPECT_FALSE(ReadMediaList(*printer_));
  EXPECT_EQ(StoredMediaIndex(*printer_, 1), 0u);
  // Slots 0 and 2 are the used slots of the standard fixture; the free middle slot is left out.
  std::vector<MediaRecord> media = {fixture_.media_slots[0], fixture_.media_slots[2]};
  ASSERT_TRUE(WriteMediaList(*printer_, media));
  EXPECT_EQ(*ReadMediaList(*printer_), media);
  EXPECT_EQ(ReadPrinterDword(*printer_, names::kMediaDataCount), 2u);
  // Unlike papers, a media key that is not stored maps to the record count rather than to 0. A
  // stored count of 7 is cut back to the 2 records present.
  EXPECT_EQ(StoredMediaIndex(*printer_, 5), 1u);
  EXPECT_EQ(StoredMediaIndex(*printer_, 42), 2u);  // none: the number of records
  ASSERT_TRUE(printer_->SetDword(names::kMediaDataCount, 7));
  EXPECT_EQ(ReadMediaList(*printer_)->size(), 2u);
  EXPECT_FALSE(WriteMediaList(*printer_, {}));
}

// Names fill fixed 128-byte UTF-16LE slots. The 40-character name keeps its first 32 characters,
// 64 bytes, and the other 64 bytes of its slot stay zero.
TEST_F(StoreTest, CapabilityListsOfTheStoredPapers) {
  EXPECT_TRUE(StoredPaperKeys(*printer_).empty());
  fixture_.papers[0] =
      vtx52::testing::MakePaper({1, 2, std::string(40, 'L'), 1000, 1500, 15, 15, 27, 27});
  StorePapers();
  EXPECT_EQ(StoredPaperKeys(*printer_), (std::vector<std::uint16_t>{1, 2, 3, 256}));
  const auto sizes = StoredPaperSizes(*printer_);
  ASSERT_EQ(sizes.size(), 4u);
  // The replaced first paper reports its own 1000 x 1500 with no gaps added.
  EXPECT_EQ(sizes[0], std::make_pair(1000u, 1500u));
  EXPECT_EQ(sizes[1], std::make_pair(560u, 830u));  // label paper with its gaps
  const auto names = StoredPaperNames(*printer_);
  ASSERT_EQ(names.size(), 4u * 128);
  EXPECT_EQ(Utf16LeToUtf8(std::span(names).first(128)), std::string(32, 'L'));
  EXPECT_TRUE(std::all_of(names.begin() + 64, names.begin() + 128, [](auto b) { return b == 0; }));
  EXPECT_EQ(Utf16LeToUtf8(std::span(names).subspan(128, 128)), "Die-cut 50 x 80");
}

// Until a driver is registered, the directory is /opt/vtx52 and the help path is joined from the
// stored name. Once AddDriver records a driver, the directory comes from its library path, and its
// help file takes precedence over the stored name.
TEST_F(StoreTest, DriverDirectoryAndHelpFile) {
  EXPECT_EQ(GetDriverDirectory(*printer_), "/opt/vtx52");
  EXPECT_FALSE(GetHelpFilePath(*printer_));  // no help file and no stored name
  const std::string name = "guide.html";
  ASSERT_TRUE(printer_->SetData(
      names::kDriverHelpName, DataType::kSz,
      std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size())));
  EXPECT_EQ(GetHelpFilePath(*printer_), "/opt/vtx52/guide.html");
  ASSERT_TRUE(spooler_->AddDriver(
      {"Brightlane BLX-7700C", "/usr/lib/vtx52/libvtx52gi.so", "/usr/share/doc/vtx52/help.html"}));
  EXPECT_EQ(GetDriverDirectory(*printer_), "/usr/lib/vtx52");
  EXPECT_EQ(GetHelpFilePath(*printer_), "/usr/share/doc/vtx52/help.html");
}

}  // namespace
}  // namespace vtx52::settings
