// Opening a colour correction context: checks, routine choices, tables and buffers.
#include "open.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

#include "open_tables.h"
#include "tables.h"

namespace vtx52::cc {
namespace {

using mcc4::ParamsView;

// Used when the record gives width 0.
constexpr std::size_t kDefaultWidth = 10240;
// Far wider than any page the printer takes; anything above is a damaged record.
constexpr std::size_t kMaxWidth = 1u << 20;

bool KnownInputFormat(std::uint32_t f) {
  static constexpr std::uint32_t kFormats[] = {mcc4::kInputRgbx,           mcc4::kInputRgb,
                                               mcc4::kInputPlanar,         mcc4::kInputPlanarAlt,
                                               mcc4::kInputInkInterleaved, mcc4::kInputInkPlanar};
  for (std::uint32_t k : kFormats)
    if (k == f) return true;
  return false;
}

// Resource ids by media type (the low byte of mediaCode); 0 where the library has no table.
struct MediaTables {
  int type, lut, ucabg, trc;
};
// Media types other than 1, 2, 4 and 5 have no tables, and TablesOf returns null for them.
constexpr MediaTables kMediaTables[] = {
    {1, 102, 113, 120}, {2, 104, 114, 121}, {4, 106, 115, 122}, {5, 108, 116, 123}};

const MediaTables* TablesOf(std::uint32_t mediaCode) {
  for (const MediaTables& m : kMediaTables)
    if (m.type == static_cast<int>(mediaCode & 0xFF)) return &m;
  return nullptr;
}

// A resource whose size differs from the expected one counts as absent, so open fails on it.
const std::uint8_t* Resource(const char* type, int id, std::size_t size) {
  const auto r = FindResource(type, id);
  return r.size() == size ? r.data() : nullptr;
}

// One plane always separates to black only; a palette needs deviceFlags equal to kDevPalette, not
// just that bit. Method 3 on one plane falls back to plain diffusion; the input format is checked
// last.
bool ChooseRoutines(Mcc4Context& c, const ParamsView& p) {
  if (p.planeCount() != 1 && p.planeCount() != 4) return false;
  c.planes = static_cast<int>(p.planeCount());
  if (c.planes == 1)
    c.separation = Separation::kBlackOnly;
  else if (p.deviceFlags() == mcc4::kDevPalette)
    c.separation = Separation::kPalette;
  else if (p.replaceMode() != 0)
    c.separation = Separation::kReplaceAware;
  else
    c.separation = Separation::kStandard;
  switch (p.halftoneMethod()) {
    case 1:
      c.halftone = Halftone::kDither;
      break;
    case 2:
      c.halftone = Halftone::kDiffusion;
      break;
    case 3:
      c.halftone = c.planes == 4 ? Halftone::kJoint : Halftone::kDiffusion;
      break;
    default:
      return false;
  }
  return KnownInputFormat(p.inputFormat());
}

// gammaSelect 1 to 3 picks GAMMA 127 to 129. The matching table is needed only when matching runs
// and mode is not 6; then mode must be 0, variant 1 or 2 and the media known. Alternate black and
// neutral tone take UCABG 119 and TRC 126 whatever the media; a missing gamma is caught only in
// the final test.
bool LoadTables(Mcc4Context& c, const ParamsView& p) {
  if (p.gammaSelect() < 1 || p.gammaSelect() > 3) return false;
  c.gamma = Resource("GAMMA", 126 + static_cast<int>(p.gammaSelect()), kGammaSize);
  const MediaTables* media = TablesOf(p.mediaCode());
  if (p.skipMatching() == 0 && p.matchingMode() != 6) {
    if (p.matchingMode() != 0 || (p.matchingVariant() != 1 && p.matchingVariant() != 2) || !media)
      return false;
    c.lut = Resource("LUT", media->lut, kLutSize);
    if (!c.lut) return false;
    c.padded = PadLut(c.lut);
  }
  const bool altBlack = p.deviceFlags() & mcc4::kDevAltBlack;
  const bool neutral = p.deviceFlags() & mcc4::kDevNeutralTone;
  if (!altBlack && !media) return false;
  c.ucabg = Resource("UCABG", altBlack ? 119 : media->ucabg, kUcabgSize);
  if (!neutral && !media) return false;
  c.trc = Resource("TRC", neutral ? 126 : media->trc, kTrcSize);
  if (p.halftoneMethod() == 1) c.dither = Resource("DITHER", 130, kDitherSize);
  return c.gamma && c.ucabg && c.trc && (p.halftoneMethod() != 1 || c.dither);
}

// n × k, or nothing when it does not fit a size_t.
std::optional<std::size_t> Times(std::size_t n, std::size_t k) {
  if (k != 0 && n > std::numeric_limits<std::size_t>::max() / k) return std::nullopt;
  return n * k;
}

// The row stride is 2w, but never below w + 4: w = 1 gives 5, w = 10 gives 20. Sharpening rows
// start white (255), the dot rows carry 8 spare bytes a plane, and the four-lane buffers exist
// only for four planes.
bool AllocateBuffers(Mcc4Context& c, const ParamsView& p) {
  const std::size_t w = p.width() == 0 ? kDefaultWidth : p.width();
  if (w > kMaxWidth) return false;
  c.capacity = w;
  // Each error row holds pixel p at p + 2 and, in a right-to-left line, the writes reach
  // width + 3, so a row needs width + 4 entries however narrow the line.
  c.rowStride = std::max(2 * w, w + 4);
  const auto rgb = Times(w, 3), four = Times(w, 4), rows = Times(c.rowStride, c.planes);
  const auto snap = Times(c.rowStride, 3);
  if (!rgb || !four || !rows || !snap) return false;
  c.rgb.assign(*rgb, 0);
  c.separated.assign(*four, 0);
  c.duty.assign(*four, 0);
  if (p.sharpness() != 0) {
    c.sharpUpper.assign(*rgb, 255);
    c.sharpMiddle.assign(*rgb, 255);
    c.sharpLower.assign(*rgb, 255);
  }
  c.halftoneRows.assign(*rows, 0);
  c.snapRows.assign(*snap, 0);
  c.dots.assign(4 * (w + 8), 0);
  c.pixelWords.assign(w, 0);
  if (c.planes == 4) {
    c.quadValues.assign(4 * (w + 2), 0);
    c.quadMask.assign(w + 16, 0);
    c.quadQuiet.assign(w, 0);
  }
  return true;
}

// Writes the duties back into the record. With caller duty, mixed duties copy the single ones
// unless the caller gives mixed too; otherwise they come from the media lookup, which depends on
// the plain-ink flag and whose failure fails open.
bool FillDuty(const ParamsView& p) {
  const std::uint32_t flags = p.deviceFlags();
  if (flags & mcc4::kDevCallerDuty) {
    if (!(flags & mcc4::kDevCallerMixedDuty))
      for (int ink = 0; ink < 4; ++ink) p.set_mixedDuty(ink, p.singleDuty(ink));
    return true;
  }
  const auto duty =
      LookUpMediaDuty(p.mediaCode(), p.processFlags() & mcc4::ParamsView::kProcPlainInk);
  if (!duty) return false;
  for (int ink = 0; ink < 4; ++ink) {
    p.set_singleDuty(ink, duty->single[ink]);
    p.set_mixedDuty(ink, duty->mixed[ink]);
  }
  return true;
}

void BuildAdjustments(Mcc4Context& c, const ParamsView& p) {
  const auto tint = TintOffsets(p.tintSelect());
  for (int i = 0; i < 3; ++i) c.tint[i] = tint[i];
  const std::int32_t densities[4] = {p.densityCyan(), p.densityMagenta(), p.densityYellow(),
                                     p.densityBlack()};
  for (int ink = 0; ink < 4; ++ink) c.density[ink] = DensityTable(densities[ink]);
  c.hasInkGamma = p.inkGamma() != 0;
  if (c.hasInkGamma) c.inkGamma = InkGammaTable(p.inkGamma());
  BuildErrorTables(c.errors);
  // Must follow BuildErrorTables: each index n gathers entry n of the four whole-share tables into
  // one ShareRow.
  for (int n = 0; n < 256; ++n)
    c.wholeShares[n] = {c.errors.whole[0][n], c.errors.whole[1][n], c.errors.whole[2][n],
                        c.errors.whole[3][n]};
}

}  // namespace

std::unique_ptr<Mcc4Context> OpenContext(std::uint8_t* params) {
  if (!params) return nullptr;
  const ParamsView p(params);
  if (p.planeCount() == 6) return nullptr;
  std::unique_ptr<Mcc4Context> c(new (std::nothrow) Mcc4Context());
  if (!c) return nullptr;
  c->params = params;
  // Order matters: ChooseRoutines sets planes, which AllocateBuffers sizes the error rows by, and
  // FillDuty runs last so the record is changed only when the other steps succeed. On any failure
  // the unique_ptr frees the context.
  if (!ChooseRoutines(*c, p) || !LoadTables(*c, p) || !AllocateBuffers(*c, p) || !FillDuty(p))
    return nullptr;
  BuildAdjustments(*c, p);
  return c;
}

}  // namespace vtx52::cc
