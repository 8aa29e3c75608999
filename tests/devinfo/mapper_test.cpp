// Mapping the device information file: finding it, checking its identification, loading sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dif_fixture.h"
#include "vtx52/difm.h"
#include "vtx52/message.h"

namespace vtx52::devinfo::test {
namespace {

// Counts the message boxes shown while it lives.
class MessageCounter {
 public:
  // The constructor installs Record as the message handler with this object as its context and
  // keeps the previous handler, which the destructor puts back; counters therefore nest and must
  // be destroyed in reverse order of construction.
  MessageCounter() { previous_ = SetMessageHandler(&Record, this); }
  ~MessageCounter() { SetMessageHandler(previous_); }
  std::vector<std::string> captions, texts;

 private:
  // Record stores each caption and text, checks that the style's icon bits equal the error icon,
  // and returns kIdOk to the caller so that mapping continues without any real dialog box.
  static int Record(std::string_view caption, std::string_view text, std::uint32_t style,
                    void* self) {
    auto* me = static_cast<MessageCounter*>(self);
    me->captions.emplace_back(caption);
    me->texts.emplace_back(text);
    EXPECT_EQ(style & kMbIconMask, kMbIconError);
    return kIdOk;
  }
  MessageHandler previous_;
};

// Builds a file whose only section is a table based at 2000 in which identifier 2030 holds one
// 4-byte value, 257; tests that map with flag 0x02 read it back.
FileParts ValuesOnly() {
  FileParts s;
  s.sections[1] = Table(2000, {{2030, ValueBlock(1, 4, Words({257}))}});
  return s;
}

TEST(DifmMapper, RefusesEmptyNameWithoutTouchingTheFile) {
  MessageCounter messages;
  FileParts bad = ValuesOnly();
  bad.id = {'N', 'O', 'N', 'E'};
  DifFile file(BuildFile(bad));  // reading it would show the failure message
  // A null name and an empty name both return nullptr; the counter must stay empty, so neither
  // call may have read the bad identification block above.
  EXPECT_EQ(DifmMapper(kDifmAllSections, nullptr), nullptr);
  EXPECT_EQ(DifmMapper(kDifmAllSections, ""), nullptr);
  EXPECT_TRUE(messages.texts.empty());
}

TEST(DifmMapper, MissingFileFailsSilently) {
  MessageCounter messages;
  // The third argument 1 overwrites any value already set; the variable is unset afterwards so
  // that later tests use the default location, and EXPECT_EQ does not abort, so the unset still
  // runs when the check fails.
  setenv("VTX52_DIF_PATH", "/nonexistent-vtx52/libvtx52di.dif", 1);
  EXPECT_EQ(DifmMapper(kDifmAllSections, "VTX52"), nullptr);
  unsetenv("VTX52_DIF_PATH");
  EXPECT_TRUE(messages.texts.empty());
}

// The identification block comes from BuildFile unchanged; mapping only flag 0x02 is enough to
// read 2030, and DifmUnMapper returns 1 for a released handle.
TEST(DifmMapper, AcceptsIdBlockWithZerosBeforeTheVersion) {
  DifFile file(BuildFile(ValuesOnly()));
  DifmHandle h = DifmMapper(0x02, "VTX52");
  ASSERT_NE(h, nullptr);
  std::uint32_t key = 0;
  EXPECT_EQ(DifmLoadDefValues(h, 2030, &key, 4), 4u);
  EXPECT_EQ(key, 257u);
  EXPECT_EQ(DifmUnMapper(0x02, h), 1);
}

// Identification blocks that are refused with the one built-in message.
TEST(DifmMapper, RejectsBadIdentificationWithOneMessage) {
  const struct {
    const char* what;
    Buffer id;
  } cases[] = {
      {"other version",
       {'V', 'T', 'X', '5', '2', 0, 'V', 'e', 'r', 's', 'i', 'o', 'n', ' ', '2', '.', '0', '2'}},
      {"other model",
       {'V', 'T', 'X', '5', '3', 0, 'V', 'e', 'r', 's', 'i', 'o', 'n', ' ', '2', '.', '0', '1'}},
      {"all zero after the model", {'V', 'T', 'X', '5', '2', 0, 0, 0}},
      {"shorter than the model", {'V', 'T', 'X'}},
      {"version cut at the block's end",
       {'V', 'T', 'X', '5', '2', 0, 'V', 'e', 'r', 's', 'i', 'o', 'n', ' ', '2'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileParts spec = ValuesOnly();
    spec.id = c.id;
    DifFile file(BuildFile(spec));
    // The counter is created after the file is built, so it counts only messages raised by the
    // mapping call.
    MessageCounter messages;
    EXPECT_EQ(DifmMapper(kDifmAllSections, "VTX52"), nullptr);
    // ASSERT rather than EXPECT, so that captions[0] and texts[0] are read only when exactly one
    // message exists.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.captions[0], "Brightlane BLX-7700C");
    EXPECT_EQ(messages.texts[0],
              "Failed to read or write the printer driver information. Please restart Windows.");
  }
}

TEST(DifmMapper, RejectsHugeOrOutsideIdBlock) {
  // Overwrites the 32-bit little-endian length at byte 4 with two values: the largest possible,
  // and 5000, which reaches beyond this small file.
  for (const std::uint32_t length : {0xFFFFFFFFu, 5000u}) {
    Buffer bytes = BuildFile(ValuesOnly());
    StoreLe32(bytes.data() + 4, length);
    DifFile file(bytes);
    MessageCounter messages;
    EXPECT_EQ(DifmMapper(kDifmAllSections, "VTX52"), nullptr);
    EXPECT_EQ(messages.texts.size(), 1u);
  }
}

TEST(DifmMapper, TruncatedHeaderFails) {
  Buffer bytes = BuildFile(ValuesOnly());
  // Cutting the file to 10 bytes ends it inside the header, before the fields at bytes 16 and 20
  // used below; no counter is installed, so only the null result is checked.
  bytes.resize(10);
  DifFile file(bytes);
  EXPECT_EQ(DifmMapper(kDifmAllSections, "VTX52"), nullptr);
}

// Only the read of the highest selected section decides; a lower one that fails stays missing.
TEST(DifmMapper, HighestSelectedSectionDecides) {
  FileParts spec = ValuesOnly();
  spec.sections[0] = Table(1000, {{1004, ValueBlock(1, 4, Words({999}))}});
  Buffer bytes = BuildFile(spec);
  // With 0x03, mapping still succeeds: the 1004 value of the broken section reads as 0 while 2030
  // reads 4 bytes; mapping 0x01 alone fails, because the broken section is then the highest
  // selected.
  StoreLe32(bytes.data() + 16, 0x7FFFFFF0);  // section 1 offset past the end
  DifFile file(bytes);

  DifmHandle h = DifmMapper(0x03, "VTX52");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DifmGetCopiesInf(h), 0u);
  std::uint32_t key = 0;
  EXPECT_EQ(DifmLoadRegData(h, 2030, &key, 4), 4u);
  DifmUnMapper(0x03, h);

  EXPECT_EQ(DifmMapper(0x01, "VTX52"), nullptr);
}

TEST(DifmMapper, SectionShorterThanItsSizeIsNotLoaded) {
  Buffer bytes = BuildFile(ValuesOnly());
  // Adding 100 to the size at byte 20 makes the section claim more bytes than the file holds; with
  // 0x02 it is the highest selected section, so mapping fails.
  StoreLe32(bytes.data() + 20,
            LoadLe32(bytes.data() + 20) + 100);  // section 2 claims 100 more bytes
  DifFile file(bytes);
  EXPECT_EQ(DifmMapper(0x02, "VTX52"), nullptr);
}

TEST(DifmUnMapper, ReleasesWhateverTheFlagsAndRefusesNull) {
  DifFile file(BuildFile(ValuesOnly()));
  DifmHandle h = DifmMapper(0x03, "VTX52");
  ASSERT_NE(h, nullptr);
  // The handle was mapped with 0x03 but is released with 0x01, and the call still returns 1; a
  // null handle returns 0.
  EXPECT_EQ(DifmUnMapper(0x01, h), 1);  // released whole; a leak checker would see the rest
  EXPECT_EQ(DifmUnMapper(kDifmAllSections, nullptr), 0);
}

// Each accessor returns 0 for a null handle; n starts at 7 to show that DifmGetRealDataStr also
// writes 0 to the length.
TEST(DifmAccessors, NullHandleAnswersZero) {
  std::uint8_t buf[16];
  std::uint32_t n = 7;
  EXPECT_EQ(DifmGetCopiesInf(nullptr), 0u);
  EXPECT_EQ(DifmGetEnumResolutionsInf(nullptr, buf), 0u);
  EXPECT_EQ(DifmLoadValues(nullptr, 1006, 0, buf, 16), 0u);
  EXPECT_EQ(DifmGetPaperCnt(nullptr), 0u);
  EXPECT_EQ(DifmGetMediaDataCnt(nullptr), 0u);
  EXPECT_EQ(DifmGetRealDataStr(nullptr, 4710, buf, &n), 0);
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace vtx52::devinfo::test
