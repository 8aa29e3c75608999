// Job attributes, the can-it-print check and the conversion of job settings records.
#include <cstring>

#include "queries_fixture.h"
#include "vtx52/ui/convert_devmode.h"
#include "vtx52/ui/driver_queries.h"

namespace vtx52::ui {
namespace {

using testing::ForeignRecord;
using testing::QueriesTest;
using testing::Record;
using testing::UnsignedRecord;

// Fill byte marking output bytes the call did not write.
constexpr std::uint8_t kUntouched = 0xEE;

class JobAttributesTest : public QueriesTest {};

TEST_F(JobAttributesTest, EachLevelFillsItsFieldsAndNoMore) {
  Record r = default_;
  // The view is const, but its setters still change r.
  const DevmodeView v(r.data());
  v.set_pagesPerSide(4);
  v.set_nupBorder(0);
  v.set_pageOrder(2);
  v.set_dmCopies(3);
  v.set_dmPrintQuality(1200);
  v.set_dmYResolution(1200);

  // sizes[0] is a placeholder so that sizes[level] is the byte count that level must write.
  const std::size_t sizes[] = {0, sizeof(AttributeInfo1), sizeof(AttributeInfo2),
                               sizeof(AttributeInfo3)};
  for (std::uint32_t level = 1; level <= 3; ++level) {
    // Eight spare bytes past the largest structure catch an overrun at level 3.
    std::array<std::uint8_t, sizeof(AttributeInfo3) + 8> out;
    out.fill(kUntouched);
    ASSERT_EQ(DrvQueryJobAttributes(&*printer_, r.data(), level, out.data()), 1) << level;
    // Each level is read through AttributeInfo3's layout, so the shared leading fields are checked
    // at every level. The driver side always gives 1 page per side, page order 0 and 999 copies.
    AttributeInfo3 a;
    std::memcpy(&a, out.data(), sizeof a);
    EXPECT_EQ(a.dwJobNumberOfPagesPerSide, 4u);
    EXPECT_EQ(a.dwDrvNumberOfPagesPerSide, 1u);
    EXPECT_EQ(a.dwNupBorderFlags, 1u);  // no border
    EXPECT_EQ(a.dwJobPageOrderFlags, 2u);
    EXPECT_EQ(a.dwDrvPageOrderFlags, 0u);
    EXPECT_EQ(a.dwJobNumberOfCopies, 3u);
    EXPECT_EQ(a.dwDrvNumberOfCopies, 999u);
    if (level >= 2) {
      EXPECT_EQ(a.dwColorOptimization, 0u);
    }
    if (level == 3) {
      EXPECT_EQ(a.dmPrintQuality, 1200);
      EXPECT_EQ(a.dmYResolution, 1200);
    }
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(sizes[level]), out.end(),
                            [](std::uint8_t b) { return b == kUntouched; }))
        << level;
  }

  // The flag is the inverse of the record: nupBorder 1 gives flags 0, and nupBorder 0 gives flags
  // 1.
  v.set_nupBorder(1);
  AttributeInfo1 bordered{};
  ASSERT_EQ(DrvQueryJobAttributes(&*printer_, r.data(), 1, &bordered), 1);
  EXPECT_EQ(bordered.dwNupBorderFlags, 0u);
}

TEST_F(JobAttributesTest, RefusesWhatItCannotAnswer) {
  // Every case answers 0 and writes nothing. Copies still holding the fill pattern shows that the
  // output was left alone.
  const Record foreign = ForeignRecord(default_), unsigned_record = UnsignedRecord(default_);
  AttributeInfo3 info;
  struct Case {
    const char* what;
    platform::PrinterHandle* printer;
    const void* record;
    std::uint32_t level;
    void* out;
  } cases[] = {
      {"no printer", nullptr, default_.data(), 1, &info},
      {"no record", &*printer_, nullptr, 1, &info},
      {"no output", &*printer_, default_.data(), 1, nullptr},
      {"level 0", &*printer_, default_.data(), 0, &info},
      {"level 4", &*printer_, default_.data(), 4, &info},
      {"another driver's record at level 3", &*printer_, foreign.data(), 3, &info},
      {"record without the signature", &*printer_, unsigned_record.data(), 3, &info},
  };
  for (const auto& c : cases) {
    std::memset(&info, kUntouched, sizeof info);
    EXPECT_EQ(DrvQueryJobAttributes(c.printer, c.record, c.level, c.out), 0) << c.what;
    EXPECT_EQ(info.dwJobNumberOfCopies, 0xEEEEEEEEu) << c.what;
  }
}

class QueryPrintTest : public QueriesTest {};

// The check runs on a copy: 5000 copies is normalised and still printable, yet the caller's record
// keeps 5000. Another driver's record, a size covering only the public part, or a null record or
// info answers 0.
TEST_F(QueryPrintTest, AnswersWithTheValidationOfACopy) {
  Record many_copies = default_;
  DevmodeView(many_copies.data()).set_dmCopies(5000);  // normalised, still printable
  const Record foreign = ForeignRecord(default_);
  struct Case {
    const char* what;
    const void* record;
    std::uint32_t size;
    std::int32_t result;
  } cases[] = {
      {"the printer's defaults", default_.data(), kDevmodeSize, 1},
      {"too many copies", many_copies.data(), kDevmodeSize, 1},
      {"another driver's record", foreign.data(), kDevmodeSize, 0},
      {"only the public part readable", default_.data(), kDevmodePublicSize, 0},
      {"no record", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    const DevQueryPrintInfo info{&*printer_, c.record, c.size};
    EXPECT_EQ(DevQueryPrintEx(&info), c.result) << c.what;
  }
  EXPECT_EQ(DevmodeView(many_copies.data()).dmCopies(), 5000);  // the caller's record as it was
  EXPECT_EQ(DevQueryPrintEx(nullptr), 0);
}

class ConvertTest : public QueriesTest {
 protected:
  // needed goes in as the claimed output size and comes back as the size the driver asks for.
  struct Outcome {
    std::int32_t result;
    std::int32_t needed;
    std::uint32_t error;
    std::vector<std::uint8_t> output;
  };
  // DrvConvertDevMode into an output of kDevmodeSize bytes that claims to be `needed` bytes.
  Outcome Convert(const void* input, std::uint32_t mode, std::int32_t needed = kDevmodeSize) {
    // The real buffer is always kDevmodeSize bytes; only the claim varies.
    Outcome o{0, needed, 0, std::vector<std::uint8_t>(kDevmodeSize, kUntouched)};
    o.result = DrvConvertDevMode("label", input, o.output.data(), &o.needed, mode, &o.error);
    return o;
  }
};

TEST_F(ConvertTest, WithoutRoomReportsTheSizeNeededAndWritesNothing) {
  std::int32_t needed = 0;
  std::uint32_t error = 0;
  // A null output answers 0, reports 1384 and sets ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(DrvConvertDevMode("label", default_.data(), nullptr, &needed, CDM_CONVERT, &error), 0);
  EXPECT_EQ(needed, 1384);
  EXPECT_EQ(error, ERROR_INSUFFICIENT_BUFFER);

  struct Case {
    std::uint32_t mode;
    std::int32_t needed;
  } cases[] = {
      {CDM_CONVERT, 220}, {CDM_CONVERT, 1383}, {CDM_CONVERT, -1}, {CDM_DRIVER_DEFAULT, 220}};
  for (const auto& c : cases) {
    const auto o = Convert(default_.data(), c.mode, c.needed);
    EXPECT_EQ(o.result, 0) << c.mode << " " << c.needed;
    EXPECT_EQ(o.needed, 1384) << c.mode << " " << c.needed;
    EXPECT_EQ(o.error, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(o.output, std::vector<std::uint8_t>(kDevmodeSize, kUntouched));
  }
  // A record that declares fewer bytes fits an output of that size.
  Record small = ForeignRecord(default_);
  // This record declares 320 bytes (the public part plus 100), so a claim of 320 is enough for it.
  EXPECT_EQ(Convert(small.data(), CDM_CONVERT, 320).result, 1);
}

TEST_F(ConvertTest, ConvertCopiesAndStoresOnlyOurRecordWithFullAccess) {
  Record changed = default_;
  DevmodeView(changed.data()).set_dmCopies(7);
  const Record foreign = ForeignRecord(changed), unsigned_record = UnsignedRecord(changed);
  // Signed, but its public part is declared shorter: its bytes are not laid out as ours are.
  Record short_public = changed;
  // A dmSize of 100 declares a 100-byte public part, so only 100 + kDevmodePrivateSize bytes are
  // taken.
  DevmodeView(short_public.data()).set_dmSize(100);
  const std::vector<std::uint8_t> stored(default_.begin(), default_.end());
  struct Case {
    const char* what;
    const Record& input;
    bool administrator;
    std::size_t copied;
    bool stored;
  } cases[] = {
      {"our record, full access", changed, true, kDevmodeSize, true},
      {"our record, use access only", changed, false, kDevmodeSize, false},
      {"another driver's record", foreign, true, kDevmodePublicSize + 100, false},
      {"record without the signature", unsigned_record, true, kDevmodeSize, false},
      {"signed record with a short public part", short_public, true, 100 + kDevmodePrivateSize,
       false},
  };
  for (const auto& c : cases) {
    // The stored default is reset before every case, so only a storing case can change it.
    ASSERT_TRUE(printer_->SetDefaultDevmode(std::span<const std::uint8_t>(default_)));
    // Root may administer every printer, so "use only" is a spooler opened as another user.
    const auto spooler = c.administrator ? spooler_ : OpenAs({4242, {4242}});
    ASSERT_TRUE(spooler);
    std::vector<std::uint8_t> out(kDevmodeSize, kUntouched);
    std::int32_t needed = kDevmodeSize;
    std::uint32_t error = 0;
    EXPECT_EQ(ConvertDevMode(&*spooler, "label", c.input.data(), out.data(), &needed, CDM_CONVERT,
                             &error),
              1)
        << c.what;
    // The copy length follows the input's declared sizes, and every byte past it stays untouched.
    EXPECT_TRUE(std::equal(c.input.begin(), c.input.begin() + c.copied, out.begin())) << c.what;
    EXPECT_TRUE(std::all_of(out.begin() + c.copied, out.end(), [](auto b) {
      return b == kUntouched;
    })) << c.what;
    // Only our own signed record, converted with full access, replaces the stored default.
    const auto now = StoredDefault();
    if (c.stored)
      EXPECT_TRUE(std::equal(changed.begin(), changed.end(), now.begin())) << c.what;
    else
      EXPECT_EQ(now, stored) << c.what;
  }
}

TEST_F(ConvertTest, DriverDefaultAndOtherModes) {
  // With a null input, CDM_DRIVER_DEFAULT writes default_'s bytes exactly.
  const auto o = Convert(nullptr, CDM_DRIVER_DEFAULT);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.output, std::vector<std::uint8_t>(default_.begin(), default_.end()));

  // Mode 2 answers 1 but writes nothing.
  const auto other = Convert(default_.data(), 2);
  EXPECT_EQ(other.result, 1);
  EXPECT_EQ(other.output, std::vector<std::uint8_t>(kDevmodeSize, kUntouched));

  // Without device information there are no defaults: the call answers 0 with ERROR_GEN_FAILURE
  // and leaves the output untouched. The path is unset straight after the call.
  dif_.reset();
  ::setenv("VTX52_DIF_PATH", (dir_ / "missing.dif").c_str(), 1);
  const auto no_dif = Convert(nullptr, CDM_DRIVER_DEFAULT);
  ::unsetenv("VTX52_DIF_PATH");
  EXPECT_EQ(no_dif.result, 0);  // no defaults to give
  EXPECT_EQ(no_dif.error, ERROR_GEN_FAILURE);
  EXPECT_EQ(no_dif.output, std::vector<std::uint8_t>(kDevmodeSize, kUntouched));

  // Both calls answer 1 with these arguments and null data.
  EXPECT_EQ(DrvDriverEvent(1, 3, nullptr, 0), 1);
  EXPECT_EQ(DrvUpgradePrinter(2, nullptr), 1);
}

}  // namespace
}  // namespace vtx52::ui
