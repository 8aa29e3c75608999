// The page setup command: the 40-byte block computed from the job settings record's paper,
// resolution and page-end settings.
#include <algorithm>
#include <array>
#include <cstring>

#include "esc_core.h"
#include "vtx52/difm_esc.h"
#include "vtx52/records.h"

using namespace vtx52::devinfo::esc;
using vtx52::DevmodeView;
using vtx52::PaperView;

namespace {

constexpr std::size_t kBlockSize = 40;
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

// Byte 21: black only, turned by 180 degrees, page-end control in use.
std::uint8_t FlagsOf(const DevmodeView& d) {
  std::uint8_t flags = 0;
  if (d.planeCount() == 1) flags |= 8;
  if (d.rotate180() == 1) flags |= 2;
  const std::uint32_t f = d.pageEndFlags();
  const bool control =
      (f & 0x13) != 0 || ((f & 0x20) != 0 && (d.pageEndValue() != 0 || d.pageEndInterval() != 0));
  if (d.pageEndControl() != 0 && control) flags |= 16;
  return flags;
}

// Writes a dot count as 16 bits: a negative count is no count, and more than 16 bits is as far
// as the field goes.
void PutDots(std::uint8_t* block, std::size_t off, i64 v) {
  vtx52::StoreBe16(block + off, static_cast<std::uint16_t>(std::clamp<i64>(v, 0, 0xFFFF)));
}

// The dot geometry of bytes 2-19.
void PutGeometry(const DevmodeView& d, std::uint8_t* b) {
  const PaperView p = d.paper();
  const std::uint32_t kind = p.kind();
  const i64 x = d.dmPrintQuality();
  const i64 y = d.dmYResolution();
  const bool gapped = OneOf(kind, {0, 8, 16});
  PutDots(b, 2, Dots(p.length(), y));
  PutDots(b, 4,
          gapped ? Dots(i64{p.right_gap()} + p.left_gap() + p.width(), x) : Dots(p.width(), x));
  const i64 top = kind == 8 ? y * 20 / 1000 : kind == 9 ? DotsUp(p.top(), y) : y * 60 / 1000;
  PutDots(b, 6, top);
  const i64 length = kind == 8   ? Dots(i64{p.printable_length()} + 10, y)
                     : kind == 9 ? Dots(p.printable_length(), y)
                                 : Dots(p.printable_length(), y) + Dots(p.bottom(), y) +
                                       DotsUp(p.top(), y) - y * 59 / 1000 - y * 60 / 1000;
  PutDots(b, 8, length);
  const i64 w = OneOf(kind, {0, 16}) ? ((i64{p.left_gap()} + p.left()) * 1000 + 253) / 254
                : kind == 8          ? (i64{p.left_gap()} * 1000 - 7747) / 254
                                     : (i64{p.left()} * 1000 + 253) / 254;
  PutDots(b, 10, x * w / 1000);
  PutDots(b, 12, kind == 8 ? Dots(i64{p.printable_width()} + 16, x) : Dots(p.printable_width(), x));
  PutDots(b, 14, gapped ? Dots(p.gap(), y) : 0);
  PutDots(b, 16, OneOf(kind, {1, 3, 9, 17, 18, 19}) ? Dots(p.gap(), y) : 0);
  PutDots(b, 18, (i64{vtx52::LoadBe16(b + 12)} + 63) / 64 * 8);
}

void ComputeBlock(const DevmodeView& d, std::uint8_t* b) {
  const PaperView p = d.paper();
  const std::uint32_t kind = p.kind();
  std::memset(b, 0, kBlockSize);
  b[0] = KindCodeOf(kind);
  b[1] = 3;
  PutGeometry(d, b);
  b[20] = static_cast<std::uint8_t>((d.dmDefaultSource() == 4 ? 16 : 0) +
                                    MediaCodeOf(kind, d.mediaCode()));
  b[21] = FlagsOf(d);
  b[22] = d.pageLevel() < 0 ? 0 : static_cast<std::uint8_t>(d.pageLevel());
  b[23] = static_cast<std::uint8_t>(d.jobEndValue());
  b[24] = static_cast<std::uint8_t>(p.borderless());
  b[25] = kind == 18 ? 1 : 0;
  vtx52::StoreBe16(b + 26, d.pageExtra());
  // Bytes 28-29 are the form number, which only recorded forms fill in.
  vtx52::StoreBe16(b + 30, static_cast<std::uint16_t>(d.dmPrintQuality()));
  vtx52::StoreBe16(b + 32, static_cast<std::uint16_t>(d.dmYResolution()));
  vtx52::StoreBe16(b + 34, 1200);
  vtx52::StoreBe16(b + 36, 1200);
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
