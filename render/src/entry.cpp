// Driver entry: the version check, the function table and the driver information query.
#include "vtx52/bytes.h"
#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace {

using namespace vtx52::engine;

// DrvEnableDriver refuses any engine version below this, and the same value is reported back as
// the driver's own version.
constexpr std::uint32_t kEngineVersionMin = 0x20000;
constexpr std::uint32_t kDriverVersion = 0x20000;
constexpr std::uint32_t kQueryUserMode = 1;

// Casts each entry point to the untyped pointer the function table holds, so the engine must call
// each one back through its real signature.
template <typename F>
void* Fn(F f) {
  return reinterpret_cast<void*>(f);
}

const DRVFN kFunctions[] = {
    {INDEX_DrvEnablePDEV, Fn(DrvEnablePDEV)},
    {INDEX_DrvCompletePDEV, Fn(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Fn(DrvDisableSurface)},
    {INDEX_DrvStartDoc, Fn(DrvStartDoc)},
    {INDEX_DrvEndDoc, Fn(DrvEndDoc)},
    {INDEX_DrvStartPage, Fn(DrvStartPage)},
    {INDEX_DrvSendPage, Fn(DrvSendPage)},
    {INDEX_DrvCopyBits, Fn(DrvCopyBits)},
    {INDEX_DrvLineTo, Fn(DrvLineTo)},
    {INDEX_DrvStrokePath, Fn(DrvStrokePath)},
    {INDEX_DrvTextOut, Fn(DrvTextOut)},
    {INDEX_DrvResetPDEV, Fn(DrvResetPDEV)},
    {INDEX_DrvBitBlt, Fn(DrvBitBlt)},
    {INDEX_DrvStretchBlt, Fn(DrvStretchBlt)},
    {INDEX_DrvStretchBltROP, Fn(DrvStretchBltROP)},
    {INDEX_DrvDitherColor, Fn(DrvDitherColor)},
    {INDEX_DrvRealizeBrush, Fn(DrvRealizeBrush)},
    {INDEX_DrvFillPath, Fn(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Fn(DrvStrokeAndFillPath)},
    {INDEX_DrvEscape, Fn(DrvEscape)},
    {INDEX_DrvDrawEscape, Fn(DrvDrawEscape)},
    {INDEX_DrvDisableDriver, Fn(DrvDisableDriver)},
    {INDEX_DrvStartBanding, Fn(DrvStartBanding)},
    {INDEX_DrvNextBand, Fn(DrvNextBand)},
};
// Keeps the table at 26 entries, so adding or removing an entry point must update this count too.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 26);

}  // namespace

// Fills the caller's enable data with the version and the table; it returns 0 and leaves data
// untouched when the engine is older than kEngineVersionMin, the structure is smaller than ours,
// or data is null.
int DrvEnableDriver(std::uint32_t engine_version, std::uint32_t size, DRVENABLEDATA* data) {
  if (engine_version < kEngineVersionMin || size < sizeof(DRVENABLEDATA) || !data) return 0;
  data->iDriverVersion = kDriverVersion;
  data->c = sizeof kFunctions / sizeof kFunctions[0];
  data->pdrvfn = kFunctions;
  return 1;
}

void DrvDisableDriver() {}

int DrvQueryDriverInfo(std::uint32_t query, void* buffer, std::uint32_t size,
                       std::uint32_t* needed) {
  // Only query 1 is answered; any other query fails with an invalid-parameter error.
  if (query != kQueryUserMode) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The needed size is reported before the buffer is checked, so a caller may first ask with no
  // buffer and then call again with 4 bytes.
  if (needed) *needed = 4;
  if (!buffer || size < 4) {
    EngSetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  vtx52::StoreLe32(static_cast<std::uint8_t*>(buffer), 1);
  return 1;
}
