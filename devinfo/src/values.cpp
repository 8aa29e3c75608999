// Value accessors: element reads by identifier, capability arrays and scalars.
#include <cstring>

#include "handle.h"
#include "vtx52/bytes.h"

namespace vtx52::devinfo {
namespace {

// The payload that the element forms copy for identifiers outside the value sections: a whole
// text or template, a paper record's first 212 bytes, a media slot.
dif::Bytes OtherPayload(DifmHandle h, std::uint32_t id, std::uint32_t index) {
  constexpr std::size_t kPaperPrefix = 212;
  if (id >= 3000 && id <= 3999)
    return dif::PaperRecordAt(SectionOf(h, dif::kPapers), index).first(kPaperPrefix);
  if (id >= 8000 && id <= 8999) return dif::MediaSlotAt(SectionOf(h, dif::kMedia), index);
  if (index != 0) return {};
  if (const auto t = TextOf(h, id)) {
    const std::size_t n = t->second.empty() ? t->length : 2 * std::size_t{t->length} + 8;
    return {t->first.data(), n};
  }
  if (const auto t = TemplateOf(h, id)) return *t;
  return {};
}

std::uint32_t LoadElement(DifmHandle h, std::uint32_t id, std::uint32_t index, void* dest,
                          std::uint32_t destSize) {
  if (h == nullptr || dest == nullptr) return 0;
  dif::Bytes src;
  if (id >= 1000 && id <= 2999) {
    const auto v = ValueOf(h, id);
    if (!v || index >= v->count) return 0;
    src = v->elements.subspan(std::size_t{index} * v->elementSize, v->elementSize);
  } else {
    src = OtherPayload(h, id, index);
  }
  if (src.empty()) return 0;
  return CopyZeroed(dest, destSize, src);
}

// Array form: count, and with a dest, the elements when they have the size the caller expects
// (0 for any size: the caller takes what the file holds).
std::uint32_t ArrayOf(DifmHandle h, std::uint32_t id, void* dest, std::uint32_t elementSize = 0) {
  const auto v = ValueOf(h, id);
  if (!v || (elementSize != 0 && v->elementSize != elementSize)) return 0;
  if (dest != nullptr) std::memcpy(dest, v->elements.data(), v->elements.size());
  return v->count;
}

std::uint32_t ScalarOf(DifmHandle h, std::uint32_t id) {
  const auto v = ValueOf(h, id);
  if (!v || v->elementSize != 4) return 0;
  return LoadLe32(v->elements.data());
}

// Two 32-bit values packed as first + (second << 16).
std::uint32_t PackedExtent(DifmHandle h, std::uint32_t id) {
  const auto v = ValueOf(h, id);
  if (!v || v->elements.size() < 8) return 0;
  return LoadLe32(v->elements.data()) + (LoadLe32(v->elements.data() + 4) << 16);
}

}  // namespace
}  // namespace vtx52::devinfo

using namespace vtx52::devinfo;

VTX52_EXPORT std::uint32_t DifmLoadRegData(DifmHandle h, std::uint32_t id, void* dest,
                                           std::uint32_t destSize) {
  return LoadElement(h, id, 0, dest, destSize);
}
VTX52_EXPORT std::uint32_t DifmLoadValues(DifmHandle h, std::uint32_t id, std::uint32_t index,
                                          void* dest, std::uint32_t destSize) {
  return LoadElement(h, id, index, dest, destSize);
}
VTX52_EXPORT std::uint32_t DifmLoadDefValues(DifmHandle h, std::uint32_t id, void* dest,
                                             std::uint32_t destSize) {
  return LoadElement(h, id, 0, dest, destSize);
}

// Resolutions are pairs of i32 and extents single values; a file that stores them otherwise
// answers 0 rather than overrunning a buffer sized from the count.
#define VTX52_ARRAY(name, id, size)                           \
  VTX52_EXPORT std::uint32_t name(DifmHandle h, void* dest) { \
    return ArrayOf(h, id, dest, size);                        \
  }
#define VTX52_SCALAR(name, id)                    \
  VTX52_EXPORT std::uint32_t name(DifmHandle h) { \
    return ScalarOf(h, id);                       \
  }

VTX52_ARRAY(DifmGetBinNamesInf, 1000, 0)
VTX52_ARRAY(DifmGetBinsInf, 1001, 0)
VTX52_SCALAR(DifmGetCollateInf, 1002)
VTX52_SCALAR(DifmGetColorDeviceInf, 1003)
VTX52_SCALAR(DifmGetCopiesInf, 1004)
VTX52_SCALAR(DifmGetDuplexInf, 1005)
VTX52_ARRAY(DifmGetEnumResolutionsInf, 1006, 8)
VTX52_SCALAR(DifmGetManufacturerInf, 1008)
VTX52_ARRAY(DifmGetMaxExtentInf, 1009, 4)
VTX52_ARRAY(DifmGetMediaReadyInf, 1010, 0)
VTX52_ARRAY(DifmGetMinExtentInf, 1011, 4)
VTX52_ARRAY(DifmGetNupInf, 1012, 0)
VTX52_SCALAR(DifmGetOrientationInf, 1013)
VTX52_SCALAR(DifmGetTrueTypeInf, 1014)
VTX52_SCALAR(DifmGetStapleInf, 1015)
VTX52_SCALAR(DifmGetPrintRateUnitInf, 1016)
VTX52_SCALAR(DifmGetPrintRateInf, 1017)
VTX52_SCALAR(DifmGetPrintRatePPMInf, 1018)
VTX52_ARRAY(DifmGetPersonalityInf, 1019, 0)
VTX52_SCALAR(DifmGetPrinterMemInf, 1020)
VTX52_ARRAY(DifmGetColorMophingInf, 2032, 0)
VTX52_ARRAY(DifmGetColorMophingMcc3Inf, 2033, 0)
VTX52_ARRAY(DifmGetTargetTypeInf, 2034, 0)
VTX52_ARRAY(DifmGetGammaMcc3Inf, 2035, 0)
VTX52_ARRAY(DifmGetCurveMcc3Inf, 2036, 0)
VTX52_ARRAY(DifmGetMatchingMcc3Inf, 2037, 0)
VTX52_ARRAY(DifmGetGammaInf, 2038, 0)
VTX52_ARRAY(DifmGetResolutionInf, 2039, 0)

#undef VTX52_ARRAY
#undef VTX52_SCALAR

VTX52_EXPORT std::uint32_t DifmGetFileDependenciesInf(DifmHandle h, void* dest) {
  // With a buffer the names are copied and the answer is 0; without one, their count.
  const std::uint32_t count = ArrayOf(h, 1007, dest);
  return dest == nullptr ? count : 0;
}
VTX52_EXPORT std::uint32_t DifmGetDeviceCapsMaxExtentInf(DifmHandle h) {
  return PackedExtent(h, 1009);
}
VTX52_EXPORT std::uint32_t DifmGetDeviceCapsMinExtentInf(DifmHandle h) {
  return PackedExtent(h, 1011);
}
