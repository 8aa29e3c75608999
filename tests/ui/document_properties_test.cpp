// The document settings request without the sheet: every mode bit, the caller's record merged or
// replaced, and an output that is too small.
#include <algorithm>
#include <vector>

#include "queries_fixture.h"
#include "vtx52/difm.h"
#include "vtx52/ui/property_sheets.h"

namespace vtx52::ui {
namespace {

using testing::ForeignRecord;
using testing::QueriesTest;
using testing::Record;

// Fill byte marking output bytes the call did not write.
constexpr std::uint8_t kUntouched = 0xEE;

// Calls DocumentPropertiesWithoutUi through a header built from the arguments and keeps what the
// call reports back.
class DocumentPropertiesTest : public QueriesTest {
 protected:
  struct Outcome {
    std::int32_t result;
    std::uint32_t out_size;
    std::vector<std::uint8_t> output;
    bool Untouched() const {
      return std::all_of(output.begin(), output.end(), [](auto b) { return b == kUntouched; });
    }
    // These read the output as a record, so they are only meaningful when the call wrote one.
    std::int16_t Orientation() { return DevmodeView(output.data()).dmOrientation(); }
    std::int16_t Copies() { return DevmodeView(output.data()).dmCopies(); }
  };
  // The request into an output of kDevmodeSize bytes that claims `room` bytes.
  Outcome Ask(const void* input, std::uint32_t mode, std::uint32_t room = kDevmodeSize,
              bool with_output = true) {
    // The real buffer is always kDevmodeSize bytes. `room` is only what the header claims, so a
    // small room tests the driver's check against the claim, not against the buffer.
    Outcome o{0, room, std::vector<std::uint8_t>(kDevmodeSize, kUntouched)};
    DocumentPropertyHeader header{
        sizeof(DocumentPropertyHeader),          0,    &*printer_, "label", input,
        with_output ? o.output.data() : nullptr, room, mode};
    o.result = DocumentPropertiesWithoutUi(&header);
    // cbOut is read back because the driver reports the full record size there, even when it
    // refuses.
    o.out_size = header.cbOut;
    return o;
  }
  // Takes a copy, sets orientation 2, and sets or clears the orientation bit in dmFields, so a
  // record can hold landscape while dmFields says not to use it.
  static Record Landscape(Record r, bool says_so = true) {
    DevmodeView v(r.data());
    v.set_dmOrientation(2);
    v.set_dmFields(says_so ? v.dmFields() | DevmodeView::kDmOrientation
                           : v.dmFields() & ~DevmodeView::kDmOrientation);
    return r;
  }
};

// Mode 0 or a null output answers the size 1384. A mode without DM_OUT_BUFFER, or one with
// DM_NOPERMISSION, answers 1. A room of 220 (the public part) or 1383 answers -1. Every case
// reports 1384 and writes nothing.
TEST_F(DocumentPropertiesTest, ModesThatWriteNothing) {
  struct Case {
    const char* what;
    std::uint32_t mode;
    std::uint32_t room;
    bool with_output;
    std::int32_t result;
    std::uint32_t out_size;
  } cases[] = {
      {"mode 0 asks the size", 0, 0, true, 1384, 1384},
      {"no output asks the size", DM_OUT_BUFFER, 0, false, 1384, 1384},
      {"no output wanted", DM_IN_BUFFER | DM_IN_PROMPT, 1384, true, 1, 1384},
      {"no permission", DM_OUT_BUFFER | DM_NOPERMISSION, 1384, true, 1, 1384},
      {"the public part's room only", DM_OUT_BUFFER, 220, true, -1, 1384},
      {"one byte short", DM_OUT_BUFFER | DM_IN_BUFFER, 1383, true, -1, 1384},
  };
  for (const auto& c : cases) {
    const auto o = Ask(default_.data(), c.mode, c.room, c.with_output);
    EXPECT_EQ(o.result, c.result) << c.what;
    EXPECT_EQ(o.out_size, c.out_size) << c.what;
    EXPECT_TRUE(o.Untouched()) << c.what;
  }
  // A null header answers -1.
  EXPECT_EQ(DocumentPropertiesWithoutUi(nullptr), -1);
}

TEST_F(DocumentPropertiesTest, ValidRecordIsTakenAndOthersAreReplaced) {
  // default_ gets orientation 1 and becomes the printer's stored default; records that fall back
  // to it read 1 copy and portrait.
  Record seven = default_;
  DevmodeView(seven.data()).set_dmCopies(7);
  DevmodeView(default_.data()).set_dmOrientation(1);
  ASSERT_TRUE(printer_->SetDefaultDevmode(std::span<const std::uint8_t>(default_)));
  const Record seven_landscape = Landscape(seven);
  const Record foreign_landscape = ForeignRecord(seven_landscape);
  const Record foreign_unflagged = ForeignRecord(Landscape(seven, false));
  struct Case {
    const char* what;
    const void* input;
    std::uint32_t mode;
    std::int16_t copies;
    std::int16_t orientation;
  } cases[] = {
      {"our valid record", seven.data(), DM_OUT_BUFFER, 7, 1},
      {"our landscape record", seven_landscape.data(), DM_OUT_BUFFER, 7, 2},
      {"no record: the printer's defaults", nullptr, DM_OUT_BUFFER | DM_IN_BUFFER, 1, 1},
      {"another driver's record, merged: its orientation", foreign_landscape.data(),
       DM_OUT_BUFFER | DM_IN_BUFFER, 1, 2},
      {"another driver's record, not merged", foreign_landscape.data(), DM_OUT_BUFFER, 1, 1},
      {"orientation not flagged in dmFields", foreign_unflagged.data(),
       DM_OUT_BUFFER | DM_IN_BUFFER, 1, 1},
  };
  for (const auto& c : cases) {
    auto o = Ask(c.input, c.mode);
    EXPECT_EQ(o.result, 1) << c.what;
    EXPECT_EQ(o.Copies(), c.copies) << c.what;
    EXPECT_EQ(o.Orientation(), c.orientation) << c.what;
    // Whatever the input, the output must be a record of this driver.
    EXPECT_TRUE(settings::IsDriverDevmode(o.output)) << c.what;
  }
}

// A stored default that fails validation (another driver's record with 9 copies) is not used: the
// output is DefaultRecord() byte for byte.
TEST_F(DocumentPropertiesTest, PrinterDefaultsThatDoNotValidateGiveTheDriversOwn) {
  Record stored_foreign = ForeignRecord(default_);
  DevmodeView(stored_foreign.data()).set_dmCopies(9);
  ASSERT_TRUE(printer_->SetDefaultDevmode(std::span<const std::uint8_t>(stored_foreign)));
  auto o = Ask(nullptr, DM_OUT_BUFFER);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.Copies(), 1);
  EXPECT_TRUE(std::equal(o.output.begin(), o.output.end(), DefaultRecord().begin()));
}

}  // namespace
}  // namespace vtx52::ui

namespace vtx52::ui {
namespace {

class LoadStringTest : public testing::QueriesTest {
 protected:
  // The two texts are added before UseDif and DifmMapper run; 5300 is 200 characters, longer than
  // any buffer below.
  void SetUp() override {
    QueriesTest::SetUp();
    fixture_.texts[5299] = "Basic";
    fixture_.texts[5300] = std::string(200, 'c');
    UseDif();
    handle_ = DifmMapper(kDifmAllSections, "label");
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    // Unmaps with the same section flags before the base fixture tears down.
    DifmUnMapper(kDifmAllSections, handle_);
    QueriesTest::TearDown();
  }
  DifmHandle handle_ = nullptr;
};

// Page titles are read into 128-byte buffers: a longer text must still end inside the buffer.
TEST_F(LoadStringTest, TextAlwaysEndsInsideTheBuffer) {
  struct Case {
    std::uint32_t number;
    std::uint32_t bytes;
    std::int32_t result;
    std::string expected;
  } cases[] = {
      {5299, 128, 1, "Basic"}, {5299, 12, 1, "Basic"},
      {5299, 11, 1, "Basi"},   {5300, 128, 1, std::string(63, 'c')},
      {5299, 2, 1, ""},        {5299, 1, 0, ""},
      {9999, 128, 0, ""},
  };
  for (const auto& c : cases) {
    // Four spare bytes past the claimed size catch any write beyond it.
    std::vector<std::uint8_t> buffer(c.bytes + 4, 0xEE);
    EXPECT_EQ(LoadOneString2(handle_, c.number, buffer.data(), c.bytes), c.result) << c.number;
    EXPECT_TRUE(
        std::all_of(buffer.begin() + c.bytes, buffer.end(), [](auto b) { return b == 0xEE; }))
        << "written past " << c.bytes << " bytes";
    std::string text;
    // Rebuilds the text from low bytes until a zero unit or the end of the claimed size; every
    // test text is ASCII.
    for (std::size_t i = 0; i + 1 < c.bytes && (buffer[i] | buffer[i + 1]); i += 2)
      text += static_cast<char>(buffer[i]);
    EXPECT_EQ(text, c.expected) << c.number << " into " << c.bytes;
    // The last two bytes of the claimed size must be zero, so even an odd size such as 11 ends in
    // zeros at bytes 9 and 10.
    if (c.bytes >= 2) {
      EXPECT_EQ(buffer[c.bytes - 1] | buffer[c.bytes - 2], 0) << c.bytes;
    }
  }
  EXPECT_EQ(LoadOneString2(nullptr, 5299, std::vector<std::uint8_t>(8).data(), 8), 0);
}

}  // namespace
}  // namespace vtx52::ui
