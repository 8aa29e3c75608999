// Device capabilities: answers, the entries written to the caller's output, and what is never
// written past them.
#include <cstring>

#include "queries_fixture.h"
#include "vtx52/bytes.h"
#include "vtx52/ui/device_caps.h"
#include "vtx52/ui/driver_queries.h"

namespace vtx52::ui {
namespace {

namespace names = settings::names;
using testing::QueriesTest;
using testing::Record;

// Fill byte for every output buffer: a byte still holding it after a call is taken as one the
// driver did not write.
constexpr std::uint8_t kUntouched = 0xAA;

// Helpers that call DrvDeviceCapabilities on the fixture's printer and measure how far into the
// caller's output it wrote.
class CapabilitiesTest : public QueriesTest {
 protected:
  // With the default null output, the call only answers a count or a value. The last argument is
  // always null, and a null device_name reads the fixture's own printer.
  std::uint32_t Ask(std::uint16_t capability, void* output = nullptr,
                    const char* device_name = nullptr) {
    return DrvDeviceCapabilities(&*printer_, device_name, capability, output, nullptr);
  }
  // Asks with an output of `bytes` bytes filled with kUntouched.
  std::pair<std::uint32_t, std::vector<std::uint8_t>> AskInto(std::uint16_t capability,
                                                              std::size_t bytes,
                                                              const char* device_name = nullptr) {
    // The output is prefilled so that UntouchedFrom can find the first byte the driver left alone.
    std::vector<std::uint8_t> out(bytes, kUntouched);
    const std::uint32_t answer = Ask(capability, out.data(), device_name);
    return {answer, out};
  }
  // True when every byte from `from` to the end still holds kUntouched. `from` equal to the size
  // checks an empty range and so gives true; `from` must not exceed out.size().
  static bool UntouchedFrom(const std::vector<std::uint8_t>& out, std::size_t from) {
    return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                       [](std::uint8_t b) { return b == kUntouched; });
  }
};

// Unanswered indexes, including the range ends 0 and 0xFFFF, must answer 0xFFFFFFFF (-1 as
// unsigned) and leave all 16 output bytes untouched.
TEST_F(CapabilitiesTest, FixedAnswersAndUnknownIndexes) {
  // Only the sum is fixed: the public and extra sizes may split differently, but together they
  // must equal the whole record.
  EXPECT_EQ(Ask(DC_SIZE) + Ask(DC_EXTRA), kDevmodeSize);
  EXPECT_EQ(Ask(DC_COPIES), 999u);  // from the device information
  EXPECT_EQ(Ask(DC_FILEDEPENDENCIES), 0u);
  EXPECT_EQ(Ask(DC_PERSONALITY), 0u);
  for (std::uint16_t index : {0, 19, 20, 21, 23, 24, 34, 35, 0xFFFF}) {
    auto [answer, out] = AskInto(index, 16);
    EXPECT_EQ(answer, 0xFFFFFFFFu) << index;
    EXPECT_TRUE(UntouchedFrom(out, 0)) << index;
  }
}

// DC_FIELDS gains exactly bit 0x10 (0x800D0F versus 0x800D1F) when the stored scaling is nonzero.
// A missing value acts like 0. 0x10000 shows that a value whose low 16 bits are zero still counts
// as on.
TEST_F(CapabilitiesTest, FieldsIncludeScaleExactlyWhenScalingIsOn) {
  struct Case {
    std::optional<std::uint32_t> scaling;
    std::uint32_t fields;
  } cases[] = {{std::nullopt, 0x800D0F}, {0, 0x800D0F}, {1, 0x800D1F}, {0x10000, 0x800D1F}};
  for (const auto& c : cases) {
    // The missing-setting case is made by deleting the value, not by writing 0.
    if (c.scaling)
      ASSERT_TRUE(printer_->SetDword(names::kScaling, *c.scaling));
    else
      printer_->DeleteData(names::kScaling);
    // value_or only labels the failure message for the case that has no stored value.
    EXPECT_EQ(Ask(DC_FIELDS), c.fields) << c.scaling.value_or(0xDEAD);
  }
}

TEST_F(CapabilitiesTest, PaperKeysAndSizesComeFromTheStoredList) {
  EXPECT_EQ(Ask(DC_PAPERS), 4u);  // count only, with a null output
  // Four 16-bit keys take 8 bytes; the 2 spare bytes must stay untouched.
  auto [count, keys] = AskInto(DC_PAPERS, 4 * 2 + 2);
  ASSERT_EQ(count, 4u);
  const std::uint16_t want_keys[] = {1, 2, 3, 256};
  // Keys are little-endian and 2 bytes apart, in the stored list's order.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(LoadLe16(&keys[2 * i]), want_keys[i]);
  EXPECT_TRUE(UntouchedFrom(keys, 8));

  // Each paper takes 8 bytes, width then length as little-endian 32-bit values; the 4 spare bytes
  // check that nothing is written past the 32.
  auto [n, sizes] = AskInto(DC_PAPERSIZE, 4 * 8 + 4);
  ASSERT_EQ(n, 4u);
  // Worked example for kind 8: width 500 + 30 + 30 = 560 and length 800 + 30 = 830.
  // QueryDeviceCaps reports the same 560 and 830 further down.
  const std::uint32_t want_sizes[][2] = {
      {1000, 1500},
      {500 + 30 + 30, 800 + 30},  // kind 8: both side gaps and the gap between labels
      {800, 1000},                // kind 0 keeps its size although it has a gap
      {900, 1100}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(LoadLe32(&sizes[8 * i]), want_sizes[i][0]) << i;
    EXPECT_EQ(LoadLe32(&sizes[8 * i + 4]), want_sizes[i][1]) << i;
  }
  EXPECT_TRUE(UntouchedFrom(sizes, 32));

  // Without the paper list, all three paper queries answer 0. Missing device information instead
  // answers 0xFFFFFFFF.
  printer_->DeleteData(names::kPaperInfo);  // an unreadable list has no papers
  EXPECT_EQ(Ask(DC_PAPERS), 0u);
  EXPECT_EQ(Ask(DC_PAPERSIZE), 0u);
  EXPECT_EQ(Ask(DC_PAPERNAMES), 0u);
}

TEST_F(CapabilitiesTest, LongPaperNameEndsInsideItsSlot) {
  const std::string long_name(40, 'N');
  fixture_.papers = {vtx52::testing::MakePaper({9, 2, long_name, 1000, 1500, 15, 15, 27, 27}),
                     vtx52::testing::MakePaper({10, 2, "Short", 500, 500, 15, 15, 27, 27})};
  // The two papers replace the fixture's list, and StorePapers writes them to the printer before
  // the query.
  StorePapers();
  // Two name slots plus 4 spare bytes.
  auto [count, out] = AskInto(DC_PAPERNAMES, 2 * kPaperNameSlotBytes + 4);
  ASSERT_EQ(count, 2u);
  // The caller's bytes after the copied 64 are cleared, so the name reads as 32 characters.
  EXPECT_EQ(Utf16LeToUtf8({out.data(), kPaperNameSlotBytes}), std::string(32, 'N'));
  // Only 64 bytes (32 UTF-16 'N's) of the 40-character name are copied. Bytes 64 to 127 of the
  // first slot are zero, so the text ends inside the slot.
  EXPECT_TRUE(std::all_of(out.begin() + 64, out.begin() + 128, [](auto b) { return b == 0; }));
  EXPECT_EQ(Utf16LeToUtf8({out.data() + kPaperNameSlotBytes, kPaperNameSlotBytes}), "Short");
  // The second name must not spill past its own slot.
  EXPECT_TRUE(UntouchedFrom(out, 2 * kPaperNameSlotBytes));
}

TEST_F(CapabilitiesTest, MediaReadyIsTheFormOfTheNamedPrintersDefault) {
  // A record whose 64-byte form-name field holds 32 UTF-16 'W' units with no terminating zero. The
  // field is zeroed first, so each unit's high byte is 0.
  Record unterminated = default_;
  std::fill_n(unterminated.begin() + DevmodeView::k_dmFormName, 64, 0);
  for (std::size_t u = 0; u < 32; ++u) unterminated[DevmodeView::k_dmFormName + 2 * u] = 'W';
  // A second printer whose default names another form, so the test can check that device_name
  // selects whose default is read.
  Record other = default_;
  DevmodeView(other.data()).set_dmFormName("Die-cut 50 x 80");
  auto other_printer = AddAndOpen("other");
  ASSERT_TRUE(other_printer.SetDefaultDevmode(std::span<const std::uint8_t>(other)));

  struct Case {
    const char* what;
    std::optional<Record> label_default;  // nullopt: the printer has no default record
    const char* device_name;
    std::uint32_t answer;
    std::string form;
  } cases[] = {
      {"own default", default_, nullptr, 1, "Label 100 x 150"},
      {"own default by name", default_, "label", 1, "Label 100 x 150"},
      {"another printer by name", default_, "other", 1, "Die-cut 50 x 80"},
      {"no default record", std::nullopt, "label", 0, ""},
      {"no such printer", default_, "nobody", 0, ""},
      {"form name without its zero", unterminated, nullptr, 1, std::string(31, 'W')},
  };
  // Each case first rewrites the fixture printer's default, so no case depends on the one before
  // it.
  for (const auto& c : cases) {
    if (c.label_default)
      ASSERT_TRUE(printer_->SetDefaultDevmode(std::span<const std::uint8_t>(*c.label_default)));
    else
      ASSERT_TRUE(printer_->SetDefaultDevmode(std::nullopt));
    // 80 bytes leaves spare room after the longest answer, so any overrun shows up as a changed
    // byte.
    auto [answer, out] = AskInto(DC_MEDIAREADY, 80, c.device_name);
    EXPECT_EQ(answer, c.answer) << c.what;
    // A 0 answer must not touch the output at all.
    if (c.answer == 0) {
      EXPECT_TRUE(UntouchedFrom(out, 0)) << c.what;
      continue;
    }
    // Worked example: "Label 100 x 150" has 15 characters, so end is 32, the zero sits at bytes
    // 30–31 and bytes from 32 on stay untouched. The unterminated form gives 31 'W's and end 64:
    // its last unit becomes the zero.
    const std::size_t end = 2 * (c.form.size() + 1);  // the text and its zero, nothing more
    EXPECT_EQ(Utf16LeToUtf8({out.data(), end}), c.form) << c.what;
    EXPECT_EQ(LoadLe16(&out[end - 2]), 0) << c.what;
    EXPECT_TRUE(UntouchedFrom(out, end)) << c.what;
  }
}

TEST_F(CapabilitiesTest, ListsFromTheDeviceInformation) {
  // One 2-byte bin key plus 2 spare bytes.
  auto [bins, bin_out] = AskInto(DC_BINS, 4);
  EXPECT_EQ(bins, 1u);
  EXPECT_EQ(LoadLe16(bin_out.data()), 7);
  EXPECT_TRUE(UntouchedFrom(bin_out, 2));

  // Each bin name takes a 48-byte slot (24 UTF-16 units); 4 spare bytes follow.
  auto [names_n, names_out] = AskInto(DC_BINNAMES, 52);
  EXPECT_EQ(names_n, 1u);
  EXPECT_EQ(Utf16LeToUtf8({names_out.data(), 48}), "Automatic");
  EXPECT_TRUE(UntouchedFrom(names_out, 48));

  // Each resolution takes 8 bytes, x then y. Offset 12 is the second entry's y, and the 4 bytes
  // after 16 are spare.
  auto [res, res_out] = AskInto(DC_ENUMRESOLUTIONS, 20);
  ASSERT_EQ(res, 2u);
  EXPECT_EQ(LoadLe32(&res_out[0]), 600u);
  EXPECT_EQ(LoadLe32(&res_out[12]), 1200u);
  EXPECT_TRUE(UntouchedFrom(res_out, 16));

  // Layout 0 gives no N-up entries and writes nothing. Layout 1 gives three 32-bit entries (12
  // bytes, the third being 4), so 4 * answer is the written length.
  struct Case {
    std::uint32_t layout;
    std::uint32_t answer;
  } nup_cases[] = {{0, 0}, {1, 3}};
  for (const auto& c : nup_cases) {
    ASSERT_TRUE(printer_->SetDword(names::kPrintLayout, c.layout));
    auto [answer, out] = AskInto(DC_NUP, 16);
    EXPECT_EQ(answer, c.answer) << c.layout;
    EXPECT_TRUE(UntouchedFrom(out, 4 * c.answer)) << c.layout;
    if (c.answer == 3) {
      EXPECT_EQ(LoadLe32(&out[8]), 4u);
    }
  }
}

// Without device information, even DC_SIZE answers 0xFFFFFFFF and the decoded query gives nothing.
// The path is unset at the end so it does not carry into later tests in the same process.
TEST_F(CapabilitiesTest, MissingDeviceInformationAnswersMinusOne) {
  dif_.reset();
  ::setenv("VTX52_DIF_PATH", (dir_ / "missing.dif").c_str(), 1);
  EXPECT_EQ(Ask(DC_SIZE), 0xFFFFFFFFu);
  EXPECT_EQ(Ask(DC_PAPERS), 0xFFFFFFFFu);
  EXPECT_FALSE(QueryDeviceCaps(*printer_));
  ::unsetenv("VTX52_DIF_PATH");
}

// Decoded form of the same answers: paper 1 carries the gap-widened 560 x 830, resolutions pair x
// with y, and media_ready is the own default's form.
TEST_F(CapabilitiesTest, CppCallersGetDecodedCapabilities) {
  const auto caps = QueryDeviceCaps(*printer_);
  ASSERT_TRUE(caps);
  ASSERT_EQ(caps->papers.size(), 4u);
  EXPECT_EQ(caps->papers[1].key, 2);
  EXPECT_EQ(caps->papers[1].name, "Die-cut 50 x 80");
  EXPECT_EQ(caps->papers[1].width, 560u);
  EXPECT_EQ(caps->papers[1].length, 830u);
  const std::vector<std::pair<std::int32_t, std::int32_t>> resolutions = {{600, 600}, {1200, 1200}};
  EXPECT_EQ(caps->resolutions, resolutions);
  const std::vector<std::pair<std::uint16_t, std::string>> bins = {{7, "Automatic"}};
  EXPECT_EQ(caps->bins, bins);
  EXPECT_EQ(caps->copies, 999u);
  EXPECT_EQ(caps->media_ready, "Label 100 x 150");
}

}  // namespace
}  // namespace vtx52::ui
