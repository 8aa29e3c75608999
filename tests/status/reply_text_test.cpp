// Tag search and value reads over reply texts, including texts that end in the wrong place.
#include "vtx52/status/reply_text.h"

#include <gtest/gtest.h>

#include <string>

#include "reply_builder.h"
#include "vtx52/status/parsed_status.h"
#include "vtx52/status/status_reply.h"

namespace vtx52::status {
namespace {

using testing::Bytes;

// Find gives the offset of the tag's first occurrence, and only if at least one value byte follows
// the four tag bytes. "xxDJS:" (length 6) has its tag ending on the last byte, so it gives
// nothing. "xxDJS:\x01" (length 7) gives 2, the last start that still leaves a value byte.
// Matching is byte-exact, so "djs:" is a different tag.
TEST(TagSearch, FindsTheFirstOccurrenceOnlyUpToFiveBytesBeforeTheEnd) {
  struct Case {
    const char* name;
    std::string text;
    Tag tag;
    std::optional<std::size_t> at;
  };
  const Case cases[] = {
      {"no tags", "no tags in here at all", Tag::kDJS, std::nullopt},
      {"empty text", "", Tag::kDJS, std::nullopt},
      {"tag alone", "DJS:", Tag::kDJS, std::nullopt},
      {"tag ends at the last byte", "xxDJS:", Tag::kDJS, std::nullopt},
      {"tag with one value byte", "DJS:\x01", Tag::kDJS, 0},
      {"tag one byte before the end", "xxDJS:\x01", Tag::kDJS, 2},
      {"first of two", std::string("DAT:r\x1D\0\x01\x05xDAT:r", 15), Tag::kDAT, 0},
      {"4096 bytes without a colon", std::string(4096, 'D'), Tag::kDJS, std::nullopt},
      {"lower case is another tag", "djs:\x01", Tag::kDJS, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Bytes(c.text);
    EXPECT_EQ(ReplyText(bytes).Find(c.tag), c.at);
  }
}

TEST(TagSearch, ValuesPastTheTextAreNotPresent) {
  // The text is "DJS:" 0x02 followed by "PIE:" 0x01 0x02 0x03, 12 bytes in all. Value indexes are
  // 1-based from the byte after the colon: Value(kDJS, 1) is 2 and Value(kPIE, 3) is 3.
  const auto bytes = Bytes("DJS:\x02PIE:\x01\x02\x03");
  const ReplyText text(bytes);
  EXPECT_EQ(text.Value(Tag::kDJS, 1), 2);
  EXPECT_EQ(text.Value(Tag::kPIE, 3), 3);
  // Index 4 lies past the last PIE byte, and index 0 would be the colon itself; both give nothing.
  EXPECT_FALSE(text.Value(Tag::kPIE, 4));
  EXPECT_FALSE(text.Value(Tag::kPIE, 0));
  // A range of 11 bytes from index 1 would run past the three PIE bytes, so the whole read fails
  // rather than returning a partial span.
  EXPECT_FALSE(text.Values(Tag::kPIE, 1, 11));
  EXPECT_FALSE(text.Values(Tag::kPIE, 3, std::size_t(-1)));  // no overflow in the check

  // ParsedStatus reads the same bytes. DJS is complete, so job_state is 2. Three PIE bytes are too
  // few for counters, and no other tag is present, so those accessors are empty.
  const ParsedStatus status(bytes);
  EXPECT_EQ(status.job_state(), 2);
  EXPECT_FALSE(status.counters());
  EXPECT_FALSE(status.inks());
  EXPECT_FALSE(status.registration());
  EXPECT_FALSE(status.end());
  EXPECT_FALSE(status.progress());
}

// Entries are two-byte big-endian codes running from after the colon to the next known tag or the
// end of the text. A trailing odd byte is dropped, so DOC 0x02 0x00 0x03 gives only 0x0200. An
// absent tag gives nullopt, while a tag followed straight by another tag gives an empty list.
TEST(CodeLists, EntriesEndAtTheFollowingTagOrTheText) {
  struct Case {
    const char* name;
    std::string text;
    Tag list;
    std::optional<std::vector<std::uint16_t>> entries;
  };
  const Case cases[] = {
      {"DWS up to DOC",
       std::string("DWS:\x01\x06\x04\x00"
                   "DOC:\x00\x00",
                   14),
       Tag::kDWS, std::vector<std::uint16_t>{0x0106, 0x0400}},
      {"odd length drops the half entry",
       std::string("DOC:\x02\x00\x03"
                   "DSC:\x00\x00",
                   13),
       Tag::kDOC, std::vector<std::uint16_t>{0x0200}},
      {"DSC ends at REX", std::string("DSC:\x05\x00REX:\x01", 11), Tag::kDSC,
       std::vector<std::uint16_t>{0x0500}},
      {"DSC ends at INK without REX", std::string("DSC:\x05\x00\x06\x01INK:\x05", 13), Tag::kDSC,
       std::vector<std::uint16_t>{0x0500, 0x0601}},
      {"list at the end of the text, odd", std::string("DOC:\x21\x0F\x01", 7), Tag::kDOC,
       std::vector<std::uint16_t>{0x210F}},
      {"empty list", "DOC:DSC:\x00", Tag::kDOC, std::vector<std::uint16_t>{}},
      {"no list", "DJS:\x00", Tag::kDOC, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Bytes(c.text);
    EXPECT_EQ(ReplyText(bytes).ListEntries(c.list), c.entries);
  }
  // The code lists of a parsed reply pass over empty slots.
  const auto bytes =
      Bytes(std::string("DWS:\x00\x00\x01\x02"
                        "DOC:\x00\x00"
                        "DSC:\x00\x00",
                        20));
  // warnings() skips zero entries. DWS holds 0x0000 and 0x0102, so warnings is {0x0102} while
  // list(kDWS) still has both. DOC holds only 0x0000, so operator_calls is empty.
  const ParsedStatus status(bytes);
  EXPECT_EQ(status.warnings(), std::vector<std::uint16_t>{0x0102});
  EXPECT_TRUE(status.operator_calls().empty());
  EXPECT_EQ(status.list(Tag::kDWS)->size(), 2u);
}

TEST(UtlSettings, ValueOfASetBitCountsTheSetBitsUpToIt) {
  // Mask 0x00000005: bit 0x1 has the first byte, bit 0x4 the second.
  const auto bytes = Bytes(std::string("UTL:\x00\x00\x00\x05\x0A\x0B", 10));
  // The UTL mask is four bytes read big-endian (here 0x00000005), followed by one value byte per
  // set bit, in ascending bit order.
  const ReplyText text(bytes);
  // UtlValue counts the set bits of the mask up to and including the asked bit. For 0x4 that is
  // 0x1 and 0x4, so it picks the second byte, 0x0B.
  EXPECT_EQ(text.UtlValue(0x1), 0x0A);
  EXPECT_EQ(text.UtlValue(0x4), 0x0B);
  EXPECT_FALSE(text.UtlValue(0x2));  // clear: not reported, not the next byte
  EXPECT_FALSE(text.UtlValue(0x6));  // not a single bit
  // A mask that promises more bytes than the text holds.
  const auto short_bytes = Bytes(std::string("UTL:\x00\x00\x10\x01\x07", 9));
  // The mask 0x00001001 promises two value bytes but only 0x07 follows. Bit 0x1 still reads its
  // byte, while bit 0x1000 would need the absent second one.
  EXPECT_EQ(ReplyText(short_bytes).UtlValue(0x1), 7);
  EXPECT_FALSE(ReplyText(short_bytes).UtlValue(0x1000));
  // Only three mask bytes follow the tag, so the mask is incomplete and no bit can be read.
  const auto no_mask = Bytes(std::string("UTL:\x00\x00\x00", 7));
  EXPECT_FALSE(ReplyText(no_mask).UtlValue(0x1));
}

// A tear-off record is "DAT:" followed by 'r', 0x1D 0x00, a length byte, and that many data bytes.
// Only the first DAT counts: when a record with 0x01 comes first, the matching one after it is
// ignored. A length of 0xFF with two bytes present, or a head cut before the length, gives
// nothing. Length zero gives a present, empty vector.
TEST(TearOffData, ReadOnlyWhenAllItsBytesArePresent) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<std::uint8_t>> data;
  };
  const Case cases[] = {
      {"four bytes", std::string("DAT:r\x1D\x00\x04\x01\x00\x00\x00", 12),
       std::vector<std::uint8_t>{1, 0, 0, 0}},
      {"another record first",
       std::string("DAT:r\x01\x00\x01\x05"
                   "DAT:r\x1D\x00\x01\x01",
                   18),
       std::nullopt},
      {"length past the end", std::string("DAT:r\x1D\x00\xFF\x01\x02", 10), std::nullopt},
      {"cut in its head", std::string("DAT:r\x1D\x00", 7), std::nullopt},
      {"zero length", std::string("DAT:r\x1D\x00\x00", 8), std::vector<std::uint8_t>{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Bytes(c.text);
    EXPECT_EQ(ParsedStatus(bytes).special_tear_off(), c.data);
  }
}

// Every literal carries an explicit length because the bytes include zeros. For example, 20 is 5
// bytes for "DJS:" 0x02 plus 4 for "PIE:" and its 11 value bytes.
TEST(ParsedReply, AFullReplyOfTheVirtualPrinterShape) {
  std::string text("DJS:\x02PIE:\x07\x00\x02\x00\x05\x00\x00\x10\x27\x00\x00", 20);
  text += std::string(
      "DBS:\x03"
      "DWS:\x01\x02"
      "DOC:\x00\x00"
      "DSC:\x00\x00",
      23);
  text += std::string("REX:\x01\x10\x11\x12\x13\x00\x00\x00\x00\x20\x21\x22\x23", 17);
  text += std::string(
      "INK:\x05\x64\x32\x0A\x00\xFF"
      "SPD:\x46",
      15);
  text += std::string(
      "UTL:\x00\x00\x00\x01\x1E"
      "END:\x01\x02\x81\x00"
      "PRG:\x32\x04",
      23);
  const auto bytes = Bytes(text);
  const ParsedStatus s(bytes);
  EXPECT_EQ(s.job_state(), 2);
  EXPECT_EQ(s.device_state(), 3);
  ASSERT_TRUE(s.counters());
  EXPECT_EQ(s.counters()->value1, 7);
  EXPECT_EQ(s.counters()->value3, 5);
  // The last four PIE bytes, 0x10 0x27 0x00 0x00, read little-endian give 0x2710, which is 10000.
  EXPECT_EQ(s.counters()->value4, 10000u);
  EXPECT_EQ(s.warnings(), std::vector<std::uint16_t>{0x0102});
  // INK's first value byte is 5, followed by the five levels, so the levels are 100, 50, 10, 0 and
  // 255.
  EXPECT_EQ(s.inks(), (std::array<std::uint8_t, 5>{100, 50, 10, 0, 255}));
  // The single SPD byte 0x46 decodes to valid, flag set and value 6.
  ASSERT_TRUE(s.speed());
  EXPECT_TRUE(s.speed()->valid);
  EXPECT_TRUE(s.speed()->flag);
  EXPECT_EQ(s.speed()->value, 6);
  EXPECT_EQ(s.utl(0x1), 0x1E);
  ASSERT_TRUE(s.end());
  EXPECT_TRUE(s.end()->normal);
  EXPECT_EQ(s.progress()->first, 0x32);
  // The registration array holds the 13 REX value bytes with index 0 first, so index 12 is the
  // last byte, 0x23.
  EXPECT_EQ(s.registration()->at(12), 0x23);
  EXPECT_FALSE(s.reduced_reply_valid());

  // A reply of only DJS, DBS, DOC and DSC passes as a valid reduced reply, while the full reply
  // above does not.
  const auto reduced =
      Bytes(std::string("DJS:\x00"
                        "DBS:\x09"
                        "DOC:\x30\x02"
                        "DSC:\x00\x00",
                        22));
  EXPECT_TRUE(ParsedStatus(reduced).reduced_reply_valid());
}

TEST(StatusRecord, AddressesPointIntoTheRecordAndNullForAbsentTags) {
  // The record is zero-filled, so every address slot starts at 0 before SetTagAddresses runs.
  std::vector<std::uint8_t> record(kStatusReplySize, 0);
  const std::string text(
      "DJS:\x00"
      "DBS:\x07"
      "DAT:r\x1D\x00\x01\x01"
      "DAT:r",
      24);
  std::copy(text.begin(), text.end(), record.begin() + kReplyTextOffset);
  const StatusReplyView view(record.data(), text.size());
  // Each tag's slot receives the absolute address of its first occurrence in the record's text, or
  // 0 when the tag is absent.
  view.SetTagAddresses();
  const auto base = reinterpret_cast<std::uintptr_t>(record.data()) + kReplyTextOffset;
  EXPECT_EQ(view.TagAddress(Tag::kDJS), base);
  EXPECT_EQ(view.TagAddress(Tag::kDBS), base + 5);
  // DJS and DBS take 5 bytes each, so the first DAT starts at offset 10 and the trailing "DAT:r"
  // is not used.
  EXPECT_EQ(view.TagAddress(Tag::kDAT), base + 10);  // the first of two
  EXPECT_EQ(view.TagAddress(Tag::kEND), 0u);
  EXPECT_EQ(view.TagAddress(Tag::kPRG), 0u);
  std::uint64_t stored = 0;
  // The DAT slot is an 8-byte word at record offset 5200, and it holds the same address that
  // TagAddress returns.
  std::memcpy(&stored, record.data() + 5200, 8);
  EXPECT_EQ(stored, base + 10);
}

// The text length given to the view is 100 past the text area, and the view clamps it to
// kReplyTextCapacity.
TEST(StatusRecord, ATextFillingTheRecordIsReadNoFurther) {
  // A DAT near the end of a full 5120-byte text announces 255 bytes that are not there.
  std::vector<std::uint8_t> record(kStatusReplySize, 0);
  std::string text(kReplyTextCapacity, ' ');
  // The DAT head fills bytes 5110 to 5117, with its length byte 0xFF at 5117. Only bytes 5118 and
  // 5119 remain, two of the 255 announced, so SpecialTearOff must give nothing instead of reading
  // past the text area.
  text.replace(5110, 8, std::string("DAT:r\x1D\x00\xFF", 8));
  std::copy(text.begin(), text.end(), record.begin() + kReplyTextOffset);
  const StatusReplyView view(record.data(), text.size() + 100);  // clamped to the text area
  EXPECT_EQ(view.text_length(), kReplyTextCapacity);
  EXPECT_EQ(view.text().Find(Tag::kDAT), 5110u);
  EXPECT_FALSE(view.text().SpecialTearOff());
}

}  // namespace
}  // namespace vtx52::status
