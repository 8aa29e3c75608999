// Opening a context: the records that are refused, the choices made, the duty filled in.
#include <gtest/gtest.h>

#include <functional>

#include "context.h"
#include "open.h"
#include "params.h"

namespace vtx52::cc::testing {
namespace {

// A row of the refusal table: a label for failure messages, an edit applied to a fresh default
// record, and whether MCC4Init is expected to return a context.
struct OpenCase {
  const char* what;
  std::function<void(mcc4::ParamsView&)> change;
  bool opens;
};

// Several rows come in pairs to show that a setting refused alone is accepted together with
// another one: matching mode 3 with skipMatching, variant 0 with matching mode 6, and media type 7
// only with mode 6 plus device flags 0x411.
const OpenCase kOpenCases[] = {
    {"defaults", [](mcc4::ParamsView&) {}, true},
    {"six planes", [](mcc4::ParamsView& p) { p.set_planeCount(6); }, false},
    {"three planes", [](mcc4::ParamsView& p) { p.set_planeCount(3); }, false},
    {"zero planes", [](mcc4::ParamsView& p) { p.set_planeCount(0); }, false},
    {"one plane", [](mcc4::ParamsView& p) { p.set_planeCount(1); }, true},
    {"halftone 0", [](mcc4::ParamsView& p) { p.set_halftoneMethod(0); }, false},
    {"halftone 4", [](mcc4::ParamsView& p) { p.set_halftoneMethod(4); }, false},
    {"input format 3", [](mcc4::ParamsView& p) { p.set_inputFormat(3); }, false},
    {"input format 0", [](mcc4::ParamsView& p) { p.set_inputFormat(0); }, false},
    {"ink input", [](mcc4::ParamsView& p) { p.set_inputFormat(0x40000002); }, true},
    {"gamma 0", [](mcc4::ParamsView& p) { p.set_gammaSelect(0); }, false},
    {"gamma 4", [](mcc4::ParamsView& p) { p.set_gammaSelect(4); }, false},
    {"matching mode 3", [](mcc4::ParamsView& p) { p.set_matchingMode(3); }, false},
    {"matching mode 3, skipped",
     [](mcc4::ParamsView& p) { p.set_matchingMode(3), p.set_skipMatching(1); }, true},
    {"variant 0", [](mcc4::ParamsView& p) { p.set_matchingVariant(0); }, false},
    {"variant 3", [](mcc4::ParamsView& p) { p.set_matchingVariant(3); }, false},
    {"variant 0, no matching",
     [](mcc4::ParamsView& p) { p.set_matchingVariant(0), p.set_matchingMode(6); }, true},
    {"media type 7 with matching",
     [](mcc4::ParamsView& p) { p.set_mediaCode(7), p.set_deviceFlags(0x411); }, false},
    {"media type 7 without neutral tables",
     [](mcc4::ParamsView& p) {
       // Differs from the accepted case below only in device flags 0x400 instead of 0x411.
       p.set_mediaCode(7), p.set_matchingMode(6), p.set_deviceFlags(0x400);
     },
     false},
    {"media type 7 with neutral tables",
     [](mcc4::ParamsView& p) {
       p.set_mediaCode(7), p.set_matchingMode(6), p.set_deviceFlags(0x411);
     },
     true},
    {"media code without duty", [](mcc4::ParamsView& p) { p.set_mediaCode(0x01030001); }, false},
    {"media code without duty, caller duty",
     [](mcc4::ParamsView& p) { p.set_mediaCode(0x01030001), p.set_deviceFlags(0x400); }, true},
    {"absurd width", [](mcc4::ParamsView& p) { p.set_width(0xFFFFFFFFu); }, false},
    {"width 0 opens for 10240", [](mcc4::ParamsView& p) { p.set_width(0); }, true},
};

// MCC4Init refuses a null record as well as each bad case.
TEST(Open, RefusesWhatItCannotDo) {
  EXPECT_EQ(MCC4Init(nullptr), nullptr);
  for (const OpenCase& c : kOpenCases) {
    Record rec = DefaultRecord(16);
    mcc4::ParamsView p(rec.data());
    c.change(p);
    Mcc4Context* ctx = MCC4Init(rec.data());
    EXPECT_EQ(ctx != nullptr, c.opens) << c.what;
    // Close runs even when the open was refused; ResetAndCloseWithoutContext shows
    // MCC4Close(nullptr) returns 0.
    MCC4Close(ctx);
  }
}

// With four planes, methods 1, 2 and 3 give dither, diffusion and joint halftoning. A single plane
// with method 3 still gets diffusion, and a single plane separates black-only.
TEST(Open, ChoosesSeparationAndHalftoning) {
  const struct {
    std::uint32_t planes, flags, replace, method;
    Separation sep;
    Halftone ht;
  } kCases[] = {
      {4, 0, 0, 1, Separation::kStandard, Halftone::kDither},
      {4, 0x100, 0, 2, Separation::kPalette, Halftone::kDiffusion},
      {4, 0x101, 1, 3, Separation::kReplaceAware, Halftone::kJoint},
      {1, 0x100, 1, 3, Separation::kBlackOnly, Halftone::kDiffusion},
  };
  for (const auto& c : kCases) {
    Record rec = DefaultRecord(8);
    mcc4::ParamsView p(rec.data());
    p.set_planeCount(c.planes), p.set_deviceFlags(c.flags), p.set_replaceMode(c.replace);
    p.set_halftoneMethod(c.method);
    const auto ctx = OpenContext(rec.data());
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->separation, c.sep);
    EXPECT_EQ(ctx->halftone, c.ht);
  }
}

// Even widths of 1 to 4 get error rows with at least 4 spare entries. The halftone store is 4 rows
// of rowStride, and the snapping store is 3 rows.
TEST(Open, ErrorRowsHoldNarrowLines) {
  for (std::uint32_t w : {1u, 2u, 3u, 4u, 100u}) {
    Record rec = DefaultRecord(w);
    const auto ctx = OpenContext(rec.data());
    ASSERT_TRUE(ctx);
    EXPECT_GE(ctx->rowStride, w + 4);
    EXPECT_EQ(ctx->halftoneRows.size(), 4 * ctx->rowStride);
    EXPECT_EQ(ctx->snapRows.size(), 3 * ctx->rowStride);
  }
}

// MCC4Init writes the duty it chooses back into the caller's record, so the values are read from
// the record after the context is closed.
TEST(Open, FillsDutyFromTheTableOrKeepsTheCallers) {
  Record rec = DefaultRecord(8);
  mcc4::ParamsView p(rec.data());
  p.set_mediaCode(0x01020002);
  p.set_processFlags(2);
  // Only the side effect on the record matters here, so the context is closed immediately.
  MCC4Close(MCC4Init(rec.data()));
  EXPECT_EQ(p.singleDuty(0), 153);
  EXPECT_EQ(p.mixedDuty(0), 127);  // black keeps its mixed duty
  EXPECT_EQ(p.mixedDuty(1), 63);   // colour inks lose 64

  // With device flags 0x400 the caller's single duty is kept and the mixed duty is overwritten
  // from it (99 becomes 13). With 0xC00 the mixed duty of 99 survives.
  Record own = DefaultRecord(8);
  mcc4::ParamsView q(own.data());
  q.set_deviceFlags(0x400);
  for (int i = 0; i < 4; ++i) q.set_singleDuty(i, 10 + i), q.set_mixedDuty(i, 99);
  MCC4Close(MCC4Init(own.data()));
  EXPECT_EQ(q.mixedDuty(3), 13);  // copied from single
  q.set_deviceFlags(0xC00);
  for (int i = 0; i < 4; ++i) q.set_mixedDuty(i, 99);
  MCC4Close(MCC4Init(own.data()));
  EXPECT_EQ(q.mixedDuty(3), 99);  // kept
}

// MCC4Reset with a null context opens a new one; given an existing context it may return a
// different pointer, hence the reassignment before Close.
TEST(Open, ResetAndCloseWithoutContext) {
  Record rec = DefaultRecord(8);
  Mcc4Context* ctx = MCC4Reset(nullptr, rec.data());
  ASSERT_NE(ctx, nullptr);
  ctx = MCC4Reset(ctx, rec.data());
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(MCC4Close(ctx), 1);
  EXPECT_EQ(MCC4Close(nullptr), 0);
  mcc4::ParamsView(rec.data()).set_planeCount(2);
  // Reset applies the same refusals as Init: a plane count of 2 gives null.
  EXPECT_EQ(MCC4Reset(nullptr, rec.data()), nullptr);
}

}  // namespace
}  // namespace vtx52::cc::testing
