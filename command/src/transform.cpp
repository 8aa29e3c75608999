// Opening, running and closing command transforms: the library's exports.
#include "vtx52/command/transform.h"

#include <new>

#include "raster_ops.h"
#include "transform_context.h"
#include "utility_codes.h"

namespace vtx52::command {
namespace {

bool Succeed(TransformContext&) {
  return true;
}
bool Fail(TransformContext&) {
  return false;
}

constexpr Operations kDeviceOperations{DeviceJobStart, DevicePageStart, DeviceBand, DeviceJobEnd};
// A job settings record carries no bands: job, page and job end have nothing to do.
constexpr Operations kSettingsOperations{Succeed, Succeed, Fail, Succeed};

constexpr std::uint32_t kMaxPeakBlocks = 2562;

void ReadTransformSettings(TransformContext& t) {
  TransformSettings& s = t.settings;
  s.rasterSkip = t.printer.ReadDword("APGD_BRASTERSKIPFLAG").value_or(1);
  s.blockSkip = t.printer.ReadDword("APGD_BBLOCKSKIPFLAG").value_or(0);
  s.massBlockCount = t.printer.ReadDword("APGD_DWMASSDOTCNTBLOCKNUM").value_or(40);
  s.peakBlockCount = t.printer.ReadDword("APGD_DWPEAKDOTCNTBLOCKNUM").value_or(40);
  // Out of this range the block width would be 0 or the 7004 length would not fit 16 bits.
  if (s.peakBlockCount < 1 || s.peakBlockCount > kMaxPeakBlocks) s.peakBlockCount = 40;
  s.blockWidth = s.countWidth / s.peakBlockCount;
  if (t.device.settings().dmYResolution() != 1200) s.blockWidth /= 2;
}

TransformContext* Open(const DeviceAccess& access, const Operations* ops, void* printer) {
  if (printer == nullptr) return nullptr;
  try {
    auto t = std::make_unique<TransformContext>();
    t->ops = ops;
    t->printer = PrinterOutput(static_cast<platform::PrinterHandle*>(printer));
    t->device = access;
    ReadTransformSettings(*t);
    t->work.assign(kWorkBufferBytes, 0);
    if (!t->difm.Open()) return nullptr;
    return t.release();
  } catch (...) {
    return nullptr;
  }
}

using Handler = bool (*)(TransformContext&);
struct CodeEntry {
  std::int32_t code;
  Handler run;
};

// Function codes. The command jobs of codes 10-60 join this table.
constexpr CodeEntry kCodes[] = {
    {kJobStart, [](TransformContext& t) { return t.ops->jobStart(t); }},
    {kPageStart, [](TransformContext& t) { return t.ops->pageStart(t); }},
    {kBand, [](TransformContext& t) { return t.ops->bandCallback(t); }},
    {kJobEnd, [](TransformContext& t) { return t.ops->jobEnd(t); }},
};

}  // namespace

TransformContext* OpenForDevice(std::span<std::uint8_t, kDeviceRecordSize> device, void* printer) {
  const auto access = DeviceAccess::ForDevice(device.data());
  if (!access.settings().HasSignature()) return nullptr;
  return Open(access, &kDeviceOperations, printer);
}

TransformContext* OpenForSettings(std::span<std::uint8_t, kDevmodeSize> devmode, void* printer) {
  const auto access = DeviceAccess::ForSettings(devmode.data());
  if (!access.settings().HasSignature()) return nullptr;
  return Open(access, &kSettingsOperations, printer);
}

bool RebindToDevice(TransformContext* context, std::span<std::uint8_t, kDeviceRecordSize> device) {
  if (context == nullptr || !context->device.hasDevice()) return false;
  const auto access = DeviceAccess::ForDevice(device.data());
  if (!access.settings().HasSignature()) return false;
  // Everything the job reads of its device goes through this one view; the page's buffers,
  // colour correction and form state are the transform's own and carry over unchanged.
  context->device = access;
  return true;
}

void SetUtilityValue(TransformContext* context, std::uint32_t value) {
  if (context != nullptr) context->utilityValue = value;
}

}  // namespace vtx52::command

TransformContext* OpenCommandTransform(void* record, void* printer) {
  using namespace vtx52::command;
  if (record == nullptr || printer == nullptr) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(record);
  // The job settings form is tested first: an application may name its printer "APPDEV", but a
  // device record cannot carry the settings signature where its own fields lie.
  if (vtx52::DevmodeView(bytes).HasSignature())
    return OpenForSettings(std::span<std::uint8_t, vtx52::kDevmodeSize>(bytes, vtx52::kDevmodeSize),
                           printer);
  if (vtx52::DeviceRecordView(bytes).HasName())
    return OpenForDevice(
        std::span<std::uint8_t, vtx52::kDeviceRecordSize>(bytes, vtx52::kDeviceRecordSize),
        printer);
  return nullptr;
}

int ExecCommandTransform(TransformContext* context, std::int32_t code, void*, void*) {
  if (context == nullptr) return 0;
  for (const auto& entry : vtx52::command::kCodes) {
    if (entry.code != code) continue;
    try {
      return entry.run(*context) ? 1 : 0;
    } catch (...) {
      return 0;
    }
  }
  try {
    return vtx52::command::RunCommandJobCode(*context, code);
  } catch (...) {
    return 0;
  }
}

int CloseCommandTransform(TransformContext* context) {
  if (context == nullptr) return 0;
  if (!context->difm.Close()) return 0;
  delete context;
  return 1;
}
