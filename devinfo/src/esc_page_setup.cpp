// The page setup command: the 40-byte block computed from the job settings record's paper,
// resolution and page-end settings.
#include <algorithm>
#include <array>
#include <cstring>

#include "esc_core.h"
#include "vtx52/difm_esc.h"
#include "vtx52/page_setup.h"
#include "vtx52/records.h"

using namespace vtx52::devinfo::esc;
using vtx52::DevmodeView;
using vtx52::PageSetupView;
using vtx52::PaperView;

namespace {

constexpr std::size_t kBlockSize = vtx52::kPageSetupSize;
constexpr std::size_t kPreparedSize = 32;
constexpr std::uint32_t kPageSetupId = 6017;

using i64 = std::int64_t;

// dots(v, R) and dots+(v, R): 0.1 mm to dots, truncating or rounding the inner step.
i64 Dots(i64 v, i64 r) {
  return r * (v * 1000 / 254) / 1000;
}
i64 DotsUp(i64 v, i64 r) {
  return r * ((v * 1000 + 253) / 254) / 1000;
}

// Kinds the paper's kind number folds into for byte 0.
struct KindCode {
  std::uint32_t kind;
  std::uint8_t code;
};
constexpr KindCode kKindCodes[] = {{1, 1},     {2, 2},     {7, 2},     {3, 3},    {9, 3},
                                   {18, 3},    {16, 16},   {17, 17},   {19, 19},  {128, 128},
                                   {129, 129}, {130, 130}, {132, 130}, {131, 131}};

std::uint8_t KindCodeOf(std::uint32_t kind) {
  for (const auto& k : kKindCodes)
    if (k.kind == kind) return k.code;
  return 0;
}

// Media classes as the colour path may have replaced them for the job, folded back.
struct Fold {
  std::uint32_t from;
  std::uint32_t to;
};
constexpr Fold kMediaFolds[] = {{0x1010001, 257}, {0x1020001, 257}, {0x1010002, 258},
                                {0x1020002, 258}, {0x1010005, 261}, {0x1020005, 261}};

struct MediaRule {
  std::uint32_t cls;
  std::uint8_t roll_code;   // kinds 1 and 2
  std::uint8_t sheet_code;  // kinds 0, 3, 7, 8, 9 and 18
};
constexpr MediaRule kMediaRules[] = {{1, 4, 1}, {257, 4, 1}, {2, 4, 2}, {258, 4, 2}, {261, 4, 6}};

bool OneOf(std::uint32_t v, std::initializer_list<std::uint32_t> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

std::uint8_t MediaCodeOf(std::uint32_t kind, std::uint32_t media) {
  for (const auto& f : kMediaFolds)
    if (f.from == media) media = f.to;
  for (const auto& r : kMediaRules) {
    if (r.cls != media) continue;
    if (OneOf(kind, {1, 2})) return r.roll_code;
    if (OneOf(kind, {0, 3, 7, 8, 9, 18})) return r.sheet_code;
  }
  return 0;
}

// Black only, turned by 180 degrees, page-end control in use.
std::uint8_t FlagsOf(const DevmodeView& d) {
  std::uint8_t flags = 0;
  if (d.planeCount() == 1) flags |= PageSetupView::kFlagBlackOnly;
  if (d.rotate180() == 1) flags |= PageSetupView::kFlagRotated;
  const std::uint32_t f = d.pageEndFlags();
  constexpr std::uint32_t kCuts =
      DevmodeView::kEndCutFirst | DevmodeView::kEndCutLast | DevmodeView::kEndCutByInterval;
  const bool control = (f & kCuts) != 0 || ((f & DevmodeView::kEndValue) != 0 &&
                                            (d.pageEndValue() != 0 || d.pageEndInterval() != 0));
  if (d.pageEndControl() != 0 && control) flags |= PageSetupView::kFlagPageEndControl;
  return flags;
}

// A dot count in 16 bits: a negative count is no count, and more than 16 bits is as far as the
// field goes.
std::uint16_t Dots16(i64 v) {
  return static_cast<std::uint16_t>(std::clamp<i64>(v, 0, 0xFFFF));
}

// The dot geometry.
void PutGeometry(const DevmodeView& d, const PageSetupView& b) {
  const PaperView p = d.paper();
  const std::uint32_t kind = p.kind();
  const i64 x = d.dmPrintQuality();
  const i64 y = d.dmYResolution();
  const bool gapped = OneOf(kind, {0, 8, 16});
  b.set_length(Dots16(Dots(p.length(), y)));
  b.set_width(
      Dots16(gapped ? Dots(i64{p.right_gap()} + p.left_gap() + p.width(), x) : Dots(p.width(), x)));
  const i64 top = kind == 8 ? y * 20 / 1000 : kind == 9 ? DotsUp(p.top(), y) : y * 60 / 1000;
  b.set_topOffset(Dots16(top));
  const i64 length = kind == 8   ? Dots(i64{p.printable_length()} + 10, y)
                     : kind == 9 ? Dots(p.printable_length(), y)
                                 : Dots(p.printable_length(), y) + Dots(p.bottom(), y) +
                                       DotsUp(p.top(), y) - y * 59 / 1000 - y * 60 / 1000;
  b.set_printableLength(Dots16(length));
  const i64 w = OneOf(kind, {0, 16}) ? ((i64{p.left_gap()} + p.left()) * 1000 + 253) / 254
                : kind == 8          ? (i64{p.left_gap()} * 1000 - 7747) / 254
                                     : (i64{p.left()} * 1000 + 253) / 254;
  b.set_leftOffset(Dots16(x * w / 1000));
  b.set_printableWidth(
      Dots16(kind == 8 ? Dots(i64{p.printable_width()} + 16, x) : Dots(p.printable_width(), x)));
  b.set_labelGap(Dots16(gapped ? Dots(p.gap(), y) : 0));
  b.set_paperGap(Dots16(OneOf(kind, {1, 3, 9, 17, 18, 19}) ? Dots(p.gap(), y) : 0));
  b.set_lineBytes(Dots16((i64{b.printableWidth()} + 63) / 64 * 8));
}

void ComputeBlock(const DevmodeView& d, std::uint8_t* bytes) {
  const PaperView p = d.paper();
  const std::uint32_t kind = p.kind();
  std::memset(bytes, 0, kBlockSize);
  const PageSetupView b(bytes);
  b.set_kind(KindCodeOf(kind));
  b.set_version(3);
  PutGeometry(d, b);
  b.set_sourceMedia(static_cast<std::uint8_t>((d.dmDefaultSource() == 4 ? 16 : 0) +
                                              MediaCodeOf(kind, d.mediaCode())));
  b.set_flags(FlagsOf(d));
  b.set_pageLevel(d.pageLevel() < 0 ? 0 : static_cast<std::uint8_t>(d.pageLevel()));
  b.set_jobEndValue(static_cast<std::uint8_t>(d.jobEndValue()));
  b.set_borderless(static_cast<std::uint8_t>(p.borderless()));
  b.set_kind18(kind == 18 ? 1 : 0);
  b.set_pageExtra(d.pageExtra());
  // The form number stays 0: only recorded forms fill it in.
  b.set_xResolution(static_cast<std::uint16_t>(d.dmPrintQuality()));
  b.set_yResolution(static_cast<std::uint16_t>(d.dmYResolution()));
  b.set_headX(1200);
  b.set_headY(1200);
}

std::int32_t EmitBlock(DifmHandle h, const Out& out, const std::uint8_t* block) {
  const auto t = TemplateFor(h, kPageSetupId, {'p', 4, true, true, kBlockSize});
  if (!t) return Fail(out);
  return Emit(out, *t, vtx52::Bytes(block, kBlockSize));
}

// The signature test reads only the driver-extra size and the signature, so that a prepared
// block is not read further than the test must.
bool Signed(const std::uint8_t* record) {
  static constexpr std::uint8_t kSig[] = {'V', 0, 'T', 0, 'X', 0, '5', 0, '2', 0, 0, 0};
  return vtx52::LoadLe16(record + DevmodeView::k_dmDriverExtra) == vtx52::kDevmodePrivateSize &&
         std::memcmp(record + DevmodeView::k_signature, kSig, sizeof kSig) == 0;
}

}  // namespace

VTX52_EXPORT std::int32_t DifmPageSetupBlock(const std::uint8_t* devmode, std::uint8_t* block40) {
  if (devmode == nullptr || block40 == nullptr) return 0;
  std::array<std::uint8_t, vtx52::kDevmodeSize> copy;
  std::memcpy(copy.data(), devmode, copy.size());
  ComputeBlock(DevmodeView(copy.data()), block40);
  return 1;
}

VTX52_EXPORT std::int32_t DifmGetEsc_pPrepared(DifmHandle h, std::uint32_t capacity,
                                               std::uint8_t* buffer, std::uint32_t* length,
                                               const std::uint8_t* block32) {
  const Out out{capacity, buffer, length};
  if (block32 == nullptr) return Fail(out);
  // The command carries 40 bytes: the prepared 32 and zeros, so that nothing of the next command
  // is taken for page setup.
  std::array<std::uint8_t, kBlockSize> block{};
  std::memcpy(block.data(), block32, kPreparedSize);
  return EmitBlock(h, out, block.data());
}

VTX52_EXPORT std::int32_t DifmGetEsc_p(DifmHandle h, std::uint32_t capacity, std::uint8_t* buffer,
                                       std::uint32_t* length, const std::uint8_t* devmode) {
  const Out out{capacity, buffer, length};
  if (devmode == nullptr) return Fail(out);
  if (!Signed(devmode)) return DifmGetEsc_pPrepared(h, capacity, buffer, length, devmode);
  std::array<std::uint8_t, vtx52::kDevmodeSize> copy;
  std::memcpy(copy.data(), devmode, copy.size());
  std::array<std::uint8_t, kBlockSize> block{};
  ComputeBlock(DevmodeView(copy.data()), block.data());
  return EmitBlock(h, out, block.data());
}
