// MCC4Execution through the library's entry points: what reaches the destination.
#include <gtest/gtest.h>

#include "params.h"

namespace vtx52::cc::testing {
namespace {

// Fill byte for destinations, so a test can tell which bytes MCC4Execution wrote.
constexpr std::uint8_t kUntouched = 0xEE;

// rec is declared before ctx, so it is initialised first and MCC4Init reads finished record bytes.
// params() views those same bytes; the tests change settings through it after opening and expect
// the next call to see them.
struct Job {
  Record rec;
  Mcc4Context* ctx = nullptr;
  explicit Job(Record r) : rec(r), ctx(MCC4Init(rec.data())) {}
  ~Job() { MCC4Close(ctx); }
  mcc4::ParamsView params() { return mcc4::ParamsView(rec.data()); }
  // One line into a destination prefilled with kUntouched.
  std::pair<int, std::vector<std::uint8_t>> Line(const std::vector<std::uint8_t>& src,
                                                 std::size_t dstBytes) {
    std::vector<std::uint8_t> dst(dstBytes, kUntouched);
    const int r = MCC4Execution(ctx, src.data(), dst.data());
    // The line number is advanced after each line as a caller would do it; the sharpening test
    // depends on this order.
    params().set_lineNumber(params().lineNumber() + 1);
    return {r, dst};
  }
};

TEST(Execution, WhiteLineWritesNothing) {
  Job run(DefaultRecord(4));
  const auto [r, dst] =
      run.Line(Pixels({{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}), 4);
  EXPECT_EQ(r, 1);
  // A result of 1 with every byte still untouched: white lays no ink anywhere.
  EXPECT_EQ(dst, std::vector<std::uint8_t>(4, kUntouched));
}

TEST(Execution, BlackPixelsWriteOnlyTheBlackRow) {
  Record rec = DefaultRecord(4);
  SetDuty(rec, 255, 255);
  Job run(rec);
  const auto [r, dst] = run.Line(Pixels({{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}}), 4);
  EXPECT_EQ(r, 1);
  // Four pixels and four one-byte rows. Black at pixels 0, 2 and 3 gives bits 1011 0000 = 0xB0 in
  // the last row only.
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{kUntouched, kUntouched, kUntouched, 0xB0}));
}

TEST(Execution, OnlyTheExactCopyFlagCopiesEightBitPlanes) {
  Record rec = DefaultRecord(2);
  // With matching mode 6 and flags 0x4000, each of the four rows gets one byte per pixel: pixel
  // 0's cyan is 255 and everything else is 0.
  mcc4::ParamsView(rec.data()).set_matchingMode(6);
  mcc4::ParamsView(rec.data()).set_deviceFlags(0x4000);
  Job copy(rec);
  const auto [r, dst] = copy.Line(Pixels({{0, 255, 255}, {255, 255, 255}}), 8);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 0, 0, 0}));
  // With 0x4010 the same pixels are halftoned, so the magenta row stays unwritten.
  mcc4::ParamsView(rec.data()).set_deviceFlags(0x4010);
  Job halftone(rec);
  const auto [r2, bits] = halftone.Line(Pixels({{0, 255, 255}, {255, 255, 255}}), 8);
  EXPECT_EQ(r2, 1);
  EXPECT_EQ(bits[1], kUntouched);  // magenta row: no ink
}

TEST(Execution, OnePlaneIgnoresVividTintAndMatching) {
  Record rec = DefaultRecord(8);
  mcc4::ParamsView p(rec.data());
  p.set_planeCount(1), p.set_vivid(1), p.set_monoTint(1), p.set_tintSelect(2);
  SetDuty(rec, 255, 255);
  Job one(rec);
  // Twenty-four zero bytes are eight black pixels. Their eight bits fill the single row's byte,
  // and the other three bytes stay untouched despite vivid and tint.
  const auto [r, dst] = one.Line(std::vector<std::uint8_t>(24, 0), 4);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{0xFF, kUntouched, kUntouched, kUntouched}));
}

TEST(Execution, SharpeningLagsOneLine) {
  Record rec = DefaultRecord(3);
  mcc4::ParamsView p(rec.data());
  p.set_sharpness(3), p.set_deviceFlags(0x4000), p.set_matchingMode(6), p.set_planeCount(1);
  Job run(rec);
  const auto black = Pixels({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  const auto white = Pixels({{255, 255, 255}, {255, 255, 255}, {255, 255, 255}});
  const auto [r0, l0] = run.Line(black, 3);
  const auto [r1, l1] = run.Line(white, 3);
  const auto [r2, l2] = run.Line(white, 3);
  // Every call reports success even while the output lags.
  EXPECT_EQ(r0 + r1 + r2, 3);
  EXPECT_EQ(l0[1], 255);  // line 0 as it came
  EXPECT_EQ(l1[1], 255);  // line 0 again (sharpened: black stays black)
  EXPECT_EQ(l2[1], 0);    // line 1, white after a black line: sharpened to white
}

// Each setting is restored before the next is broken, so every 0 has a single cause.
TEST(Execution, FailsOnMissingArgumentsAndOnWhatTheContextCannotDo) {
  Job run(DefaultRecord(4));
  std::vector<std::uint8_t> src(12, 0), dst(4);
  EXPECT_EQ(MCC4Execution(nullptr, src.data(), dst.data()), 0);
  EXPECT_EQ(MCC4Execution(run.ctx, nullptr, dst.data()), 0);
  EXPECT_EQ(MCC4Execution(run.ctx, src.data(), nullptr), 0);
  run.params().set_sharpness(2);  // no sharpening buffers at open
  EXPECT_EQ(MCC4Execution(run.ctx, src.data(), dst.data()), 0);
  run.params().set_sharpness(0);
  run.params().set_width(5);  // wider than the buffers
  EXPECT_EQ(MCC4Execution(run.ctx, src.data(), dst.data()), 0);
  run.params().set_width(4);
  // An input format the context does not accept.
  run.params().set_inputFormat(7);
  EXPECT_EQ(MCC4Execution(run.ctx, src.data(), dst.data()), 0);

  // A context opened with matching skipped has no table to match with later.
  Record skipped = DefaultRecord(4);
  mcc4::ParamsView(skipped.data()).set_skipMatching(1);
  Job noTable(skipped);
  noTable.params().set_skipMatching(0);  // matching asked for after an open without it
  EXPECT_EQ(MCC4Execution(noTable.ctx, src.data(), dst.data()), 0);
}

// Settings changed between lines take effect on the next line, also for colours seen before.
TEST(Execution, ChangedSettingsApplyToColoursSeenBefore) {
  // One context changes settings after a line; a second is opened with them. Identical output
  // shows nothing cached from the first line outlives the change.
  Record rec = DefaultRecord(3);
  mcc4::ParamsView(rec.data()).set_deviceFlags(0x4000);
  const auto line = Pixels({{40, 120, 200}, {40, 120, 200}, {200, 60, 60}});
  Job changed(rec);
  changed.Line(line, 12);
  changed.params().set_contrast(50);
  changed.params().set_processFlags(2);
  const auto [r1, after] = changed.Line(line, 12);
  mcc4::ParamsView(rec.data()).set_contrast(50);
  mcc4::ParamsView(rec.data()).set_processFlags(2);
  Job fresh(rec);
  const auto [r2, expect] = fresh.Line(line, 12);
  EXPECT_EQ(r1 + r2, 2);
  EXPECT_EQ(after, expect);
}

TEST(Execution, NarrowerLineThanOpenedUsesItsOwnWidth) {
  Record rec = DefaultRecord(0);  // buffers for 10240 pixels
  SetDuty(rec, 255, 255);
  Job run(rec);
  run.params().set_width(3);
  const auto [r, dst] = run.Line(Pixels({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), 4);
  EXPECT_EQ(r, 1);
  // Three black pixels at width 3 give bits 1110 0000 = 0xE0, not a full byte.
  EXPECT_EQ(dst[3], 0xE0);
}

}  // namespace
}  // namespace vtx52::cc::testing
